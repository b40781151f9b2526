/*
 * Signs and verifies in minisign's scheme, with libsodium doing the cryptography. Sign and Verify
 * mirror each other: both hash the message with Blake2b512 when it is prehashed, and both build
 * the second signed message with GlobalMessage, so these helpers must stay common to both. Sign
 * makes prehashed signatures only, while Verify also takes the legacy kind.
 */
#include "Firmware/Package/MinisignSignatures.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace Minisign
{
namespace
{
std::array<uint8_t, crypto_generichash_BYTES_MAX> Blake2b512 (const uint8_t* message, size_t size)
{
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash {};
    crypto_generichash (hash.data(), hash.size(), message, size, nullptr, 0);
    return hash;
}

// What the global signature covers.
std::vector<uint8_t> GlobalMessage (const Signature& signature)
{
    // The signature comes first, then the comment's bytes with no separator. This ties the comment
    // to one signature, so neither can be exchanged alone.
    std::vector<uint8_t> bytes (signature.signature.begin(), signature.signature.end());
    bytes.insert (bytes.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return bytes;
}
}

bool Verify (const PublicKey& key, const Signature& signature, const uint8_t* message, size_t size)
{
    // A different key id ends the check before any signature is computed.
    if (sodium_init() < 0 || key.keyId != signature.keyId)
        return false;
    bool signedRight = false;
    if (signature.prehashed)
    {
        const auto hash = Blake2b512 (message, size);
        signedRight = crypto_sign_verify_detached (signature.signature.data(), hash.data(), hash.size(), key.key.data()) == 0;
    }
    else
        signedRight = crypto_sign_verify_detached (signature.signature.data(), message, size, key.key.data()) == 0;

    const auto global = GlobalMessage (signature);
    // Both signatures must hold; a right message with an altered trusted comment is refused.
    return signedRight
        && crypto_sign_verify_detached (signature.globalSignature.data(), global.data(), global.size(), key.key.data()) == 0;
}

Signature Sign (const SecretKey& key, const uint8_t* message, size_t size, const std::string& trustedComment)
{
    [[maybe_unused]] const int ready = sodium_init();
    Signature signature;
    signature.prehashed = true;
    signature.keyId = key.keyId;
    signature.trustedComment = trustedComment;
    const auto hash = Blake2b512 (message, size);
    crypto_sign_detached (signature.signature.data(), nullptr, hash.data(), hash.size(), key.key.data());
    // Must follow the signing above, since GlobalMessage reads the finished signature and the
    // trusted comment.
    const auto global = GlobalMessage (signature);
    crypto_sign_detached (signature.globalSignature.data(), nullptr, global.data(), global.size(), key.key.data());
    return signature;
}

std::pair<PublicKey, SecretKey> GenerateKeyPair()
{
    [[maybe_unused]] const int ready = sodium_init();
    PublicKey publicKey;
    SecretKey secretKey;
    // The id is random, not derived from the key. Both halves need the same one, because Verify
    // compares ids.
    randombytes_buf (publicKey.keyId.data(), publicKey.keyId.size());
    secretKey.keyId = publicKey.keyId;
    crypto_sign_keypair (publicKey.key.data(), secretKey.key.data());
    return { publicKey, secretKey };
}

PublicKey PublicKeyOf (const SecretKey& key)
{
    PublicKey publicKey;
    publicKey.keyId = key.keyId;
    // The secret key's 64 bytes already contain the public key, so it is only extracted here.
    crypto_sign_ed25519_sk_to_pk (publicKey.key.data(), key.key.data());
    return publicKey;
}
}
