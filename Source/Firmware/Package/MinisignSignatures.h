#pragma once

// Signing and verifying as minisign defines it, with libsodium's Ed25519 and
// BLAKE2b: a prehashed ("ED") signature signs the BLAKE2b-512 of the message,
// a legacy ("Ed") one the message itself; the global signature signs the
// signature followed by the trusted comment, so the comment cannot be
// changed either.

#include "Firmware/Package/MinisignFormats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace Minisign
{
// True when `signature` is by `key` (same key id) of `message` and its trusted
// comment is the one signed.
bool Verify (const PublicKey& key, const Signature& signature, const uint8_t* message, size_t size);

// A prehashed signature of `message` with `trustedComment` (one line).
Signature Sign (const SecretKey& key, const uint8_t* message, size_t size, const std::string& trustedComment);

// A new key pair with a random key id.
std::pair<PublicKey, SecretKey> GenerateKeyPair();

// The public half of a secret key.
PublicKey PublicKeyOf (const SecretKey& key);
}
