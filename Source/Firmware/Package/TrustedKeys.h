#pragma once

// The makers' public keys this build trusts to sign firmware packages,
// compiled in from the CMake setting VRX_TRUSTED_KEYS (minisign public key
// files). Linux builds trust the development key of Tools/keys by default; a
// signed macOS build must name the maker's own keys.

#include "Firmware/Package/MinisignFormats.h"

#include <string>
#include <vector>

const std::vector<Minisign::PublicKey>& TrustedKeys();

// Their key ids, "404A443F810D7700, ..."; "none" when the build trusts none.
std::string TrustedKeyIdsText();
