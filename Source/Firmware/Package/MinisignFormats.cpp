/*
 * Converts minisign keys and signatures between their text files and the structs of the header.
 * Each parser splits the text into lines, decodes base64 into an array of one exact size, checks
 * the algorithm bytes and copies the fields from fixed offsets; the writers fill the same offsets
 * and encode them. The layouts are therefore spelled out twice, and a change to a parser needs the
 * same change in its writer. A parser that fails returns nullopt and puts the reason in `error`,
 * worded to follow "is" or stand alone.
 */
#include "Firmware/Package/MinisignFormats.h"

#include <sodium.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace Minisign
{
namespace
{
constexpr std::string_view untrustedPrefix = "untrusted comment: ";
constexpr std::string_view trustedPrefix = "trusted comment: ";
// The sums list the field widths in file order: 42 bytes for a public key, 74 for a signature and
// 158 for a secret key. DecodeBase64 accepts no other length.
constexpr size_t publicKeyBytes = 2 + 8 + 32;
constexpr size_t signatureBytes = 2 + 8 + 64;
constexpr size_t secretKeyBytes = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

// The text split at line ends (LF or CR LF); a last line end is not a line.
std::vector<std::string_view> Lines (std::string_view text)
{
    std::vector<std::string_view> lines;
    while (! text.empty())
    {
        // The views point into the caller's text, which must outlive them. "a\r\nb\n" gives "a"
        // and "b", while "a\n\n" gives "a" and an empty line, which counts when the parsers check
        // the number of lines.
        const size_t end = text.find ('\n');
        std::string_view line = text.substr (0, end);
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        lines.push_back (line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix (end + 1);
    }
    return lines;
}

bool StartsWith (std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr (0, prefix.size()) == prefix;
}

// Exactly `size` bytes from a base64 line, or false.
bool DecodeBase64 (std::string_view line, uint8_t* out, size_t size)
{
    if (sodium_init() < 0)
        return false;
    size_t decoded = 0;
    const char* end = nullptr;
    // The three spare bytes let a slightly longer payload decode, to be caught by the size
    // comparison; a still longer one makes the decoder itself fail.
    std::vector<uint8_t> buffer (size + 3);
    // Given an end pointer, libsodium reports where it stopped instead of failing on trailing
    // characters, so `end` must be compared with the end of the line.
    if (sodium_base642bin (buffer.data(), buffer.size(), line.data(), line.size(), nullptr, &decoded, &end,
                           sodium_base64_VARIANT_ORIGINAL) != 0
        || end != line.data() + line.size() || decoded != size)
        return false;
    std::memcpy (out, buffer.data(), size);
    return true;
}

std::string EncodeBase64 (const uint8_t* data, size_t size)
{
    [[maybe_unused]] const int ready = sodium_init();
    std::string text (sodium_base64_encoded_len (size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64 (text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating NUL, which must not stay in the string: 42 bytes
    // need 57 characters of room and leave 56.
    text.resize (std::strlen (text.c_str()));
    return text;
}

// The line that holds a key: the second of a key file, else the only one.
std::optional<std::string_view> KeyLine (std::string_view text)
{
    const auto lines = Lines (text);
    // Two lines are taken only if the first is an untrusted comment. A single line is passed on as
    // it is, and decoding decides whether it is a key.
    if (lines.size() == 2 && StartsWith (lines[0], untrustedPrefix))
        return lines[1];
    if (lines.size() == 1)
        return lines[0];
    return std::nullopt;
}
}

std::string KeyIdText (const KeyId& keyId)
{
    std::string text;
    char digits[3];
    // Runs from the last byte to the first, because the id is a little-endian number: bytes 00 77
    // 0D 81 3F 44 4A 40 give "404A443F810D7700". The decrement inside the condition lets the
    // unsigned index stop after 0.
    for (size_t i = keyId.size(); i-- > 0;)
    {
        std::snprintf (digits, sizeof digits, "%02X", keyId[i]);
        text += digits;
    }
    return text;
}

std::optional<PublicKey> ParsePublicKey (std::string_view text, std::string& error)
{
    const auto line = KeyLine (text);
    uint8_t bytes[publicKeyBytes];
    if (! line || ! DecodeBase64 (*line, bytes, sizeof bytes))
    {
        error = "not a minisign public key";
        return std::nullopt;
    }
    if (bytes[0] != 'E' || bytes[1] != 'd')
    {
        error = "not an Ed25519 public key";
        return std::nullopt;
    }
    PublicKey key;
    std::memcpy (key.keyId.data(), bytes + 2, 8);
    std::memcpy (key.key.data(), bytes + 10, 32);
    return key;
}

std::optional<Signature> ParseSignature (std::string_view text, std::string& error)
{
    const auto lines = Lines (text);
    // Set in advance for the two early returns below, and cleared on success. The key parsers
    // leave `error` untouched when they succeed.
    error = "not a minisign signature";
    if (lines.size() != 4 || ! StartsWith (lines[0], untrustedPrefix) || ! StartsWith (lines[2], trustedPrefix))
        return std::nullopt;

    uint8_t bytes[signatureBytes];
    Signature signature;
    if (! DecodeBase64 (lines[1], bytes, sizeof bytes)
        || ! DecodeBase64 (lines[3], signature.globalSignature.data(), signature.globalSignature.size()))
        return std::nullopt;
    if (bytes[0] != 'E' || (bytes[1] != 'D' && bytes[1] != 'd'))
    {
        error = "a signature of an algorithm minisign does not define";
        return std::nullopt;
    }
    // This flag decides whether Verify checks the signature against the message's hash or against
    // the message itself.
    signature.prehashed = bytes[1] == 'D';
    std::memcpy (signature.keyId.data(), bytes + 2, 8);
    std::memcpy (signature.signature.data(), bytes + 10, 64);
    // The prefix was checked above, so the position is in range. It is dropped here because the
    // global signature covers the comment without it.
    signature.trustedComment = std::string (lines[2].substr (trustedPrefix.size()));
    error.clear();
    return signature;
}

std::optional<SecretKey> ParseSecretKey (std::string_view text, std::string& error)
{
    const auto line = KeyLine (text);
    uint8_t bytes[secretKeyBytes];
    // The two KDF bytes are left out of this test so that an encrypted key gets its own message
    // below.
    if (! line || ! DecodeBase64 (*line, bytes, sizeof bytes) || bytes[0] != 'E' || bytes[1] != 'd'
        || bytes[4] != 'B' || bytes[5] != '2')
    {
        error = "not a minisign secret key";
        return std::nullopt;
    }
    if (bytes[2] != 0 || bytes[3] != 0)
    {
        error = "the secret key is encrypted: remove its password first (minisign -C -W -s KEY)";
        return std::nullopt;
    }
    SecretKey key;
    // Skips 54 bytes: three two-byte tags, the salt and the two limits. The key id is at 54, the
    // secret key at 62 and the checksum at 126.
    const uint8_t* keynum = bytes + 2 + 2 + 2 + 32 + 8 + 8;
    std::memcpy (key.keyId.data(), keynum, 8);
    std::memcpy (key.key.data(), keynum + 8, 64);

    // minisign leaves the checksum of an unencrypted key zero; any other
    // value must be the right one.
    const uint8_t* stored = keynum + 8 + 64;
    const auto expected = SecretKeyChecksum (key);
    const bool zero = std::all_of (stored, stored + 32, [] (uint8_t b) { return b == 0; });
    if (! zero && std::memcmp (stored, expected.data(), 32) != 0)
    {
        error = "the secret key is damaged (its checksum is wrong)";
        return std::nullopt;
    }
    return key;
}

std::array<uint8_t, 32> SecretKeyChecksum (const SecretKey& key)
{
    [[maybe_unused]] const int ready = sodium_init();
    std::array<uint8_t, 32> checksum {};
    crypto_generichash_state state;
    crypto_generichash_init (&state, nullptr, 0, checksum.size());
    const uint8_t algorithm[2] = { 'E', 'd' };
    // The three updates hash the same bytes as one run of 74 would, so their order is part of the
    // format.
    crypto_generichash_update (&state, algorithm, sizeof algorithm);
    crypto_generichash_update (&state, key.keyId.data(), key.keyId.size());
    crypto_generichash_update (&state, key.key.data(), key.key.size());
    crypto_generichash_final (&state, checksum.data(), checksum.size());
    return checksum;
}

std::string PublicKeyText (const PublicKey& key)
{
    uint8_t bytes[publicKeyBytes] = { 'E', 'd' };
    std::memcpy (bytes + 2, key.keyId.data(), 8);
    std::memcpy (bytes + 10, key.key.data(), 32);
    return std::string (untrustedPrefix) + "minisign public key " + KeyIdText (key.keyId) + "\n"
         + EncodeBase64 (bytes, sizeof bytes) + "\n";
}

std::string SecretKeyText (const SecretKey& key)
{
    // The KDF bytes, salt and limits stay zero, and zero KDF bytes are what ParseSecretKey
    // requires of an unencrypted key.
    uint8_t bytes[secretKeyBytes] {};
    bytes[0] = 'E';
    bytes[1] = 'd';
    bytes[4] = 'B';
    bytes[5] = '2';
    uint8_t* keynum = bytes + 2 + 2 + 2 + 32 + 8 + 8;
    std::memcpy (keynum, key.keyId.data(), 8);
    std::memcpy (keynum + 8, key.key.data(), 64);
    const auto checksum = SecretKeyChecksum (key);
    std::memcpy (keynum + 8 + 64, checksum.data(), 32);
    const std::string text = std::string (untrustedPrefix) + "minisign secret key (unencrypted)\n"
                           + EncodeBase64 (bytes, sizeof bytes) + "\n";
    // Wipes the raw key from the stack once the text has been built from it. The returned text
    // still holds the key in base64, so the caller must keep it secret.
    sodium_memzero (bytes, sizeof bytes);
    return text;
}

std::string SignatureText (const Signature& signature, const std::string& untrustedComment)
{
    uint8_t bytes[signatureBytes] = { 'E', uint8_t (signature.prehashed ? 'D' : 'd') };
    std::memcpy (bytes + 2, signature.keyId.data(), 8);
    std::memcpy (bytes + 10, signature.signature.data(), 64);
    // These are the four lines ParseSignature expects. Neither comment may contain a line feed, as
    // the extra line would make the text unreadable to it.
    return std::string (untrustedPrefix) + untrustedComment + "\n" + EncodeBase64 (bytes, sizeof bytes) + "\n"
         + std::string (trustedPrefix) + signature.trustedComment + "\n"
         + EncodeBase64 (signature.globalSignature.data(), signature.globalSignature.size()) + "\n";
}
}
