#pragma once

// The text formats of minisign, so that keys and signatures made here and by
// minisign itself are interchangeable:
//
//   public key file   untrusted comment: minisign public key <KEY ID>
//                     base64 ( "Ed" | key id (8) | Ed25519 public key (32) )
//   secret key file   untrusted comment: ...
//                     base64 ( "Ed" | KDF "\0\0" (unencrypted) or "Sc" | "B2" | salt (32)
//                              | opslimit (8) | memlimit (8) | key id (8)
//                              | Ed25519 secret key (64) | checksum (32) )
//   signature file    untrusted comment: ...
//                     base64 ( "ED" (prehashed) or "Ed" (legacy) | key id (8) | signature (64) )
//                     trusted comment: <text>
//                     base64 ( global signature (64) )
//
// A key id is shown as minisign shows it: the 8 bytes read as a little-endian
// number, in 16 upper-case hex digits. Parsing is strict: every line is
// checked, nothing unknown is taken. Nothing here signs or verifies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Minisign
{
using KeyId = std::array<uint8_t, 8>;

struct PublicKey
{
    KeyId keyId {};
    std::array<uint8_t, 32> key {};
};

struct SecretKey
{
    KeyId keyId {};
    std::array<uint8_t, 64> key {};   // libsodium's form: seed then public key
};

struct Signature
{
    bool prehashed = true;            // "ED": the signature is of the BLAKE2b-512 of the message
    KeyId keyId {};
    std::array<uint8_t, 64> signature {};
    std::string trustedComment;
    std::array<uint8_t, 64> globalSignature {};   // of signature | trusted comment
};

// "404A443F810D7700"
std::string KeyIdText (const KeyId& keyId);

// A public key file's text, or its base64 line alone. `error` says why not.
std::optional<PublicKey> ParsePublicKey (std::string_view text, std::string& error);
std::optional<Signature> ParseSignature (std::string_view text, std::string& error);
// Unencrypted secret keys only (minisign -G -W); an encrypted one is refused
// with a word on how to remove its password.
std::optional<SecretKey> ParseSecretKey (std::string_view text, std::string& error);

std::string PublicKeyText (const PublicKey& key);
std::string SecretKeyText (const SecretKey& key);
std::string SignatureText (const Signature& signature, const std::string& untrustedComment);

// The checksum minisign keeps in a secret key file: BLAKE2b-256 of the
// algorithm, the key id and the secret key.
std::array<uint8_t, 32> SecretKeyChecksum (const SecretKey& key);
}
