#pragma once

// A firmware package opened and checked: read as an archive (PackageArchive),
// its manifest signed by a trusted key, its image the size and SHA-256 the
// manifest says and a valid HEX file in address order. Only then is the
// manifest believed. Whether it fits a unit is PackageFit's question.

#include "Firmware/Package/MinisignFormats.h"
#include "Firmware/Package/PackageManifest.h"

#include <optional>
#include <string>
#include <vector>

struct FirmwarePackage
{
    // Package files end so; anything else is read as a plain HEX file.
    static constexpr const char* extension = ".vrxfw";

    PackageManifest manifest;
    std::string keyId;           // of the key that signed it, "404A443F810D7700"
    std::string packageSha256;   // of the package file
    std::string imageSha256;     // of the image, as the manifest says
    std::vector<char> image;     // the image's HEX text
};

struct PackageOpening
{
    std::optional<FirmwarePackage> package;
    // Why it was refused, a sentence naming the file: "a008.vrxfw is not
    // signed by a key VRX Updater trusts (key 8A3C...)."; empty when opened.
    std::string refusal;
};

// `fileName` (without its folder) is the name the refusal gives.
PackageOpening OpenPackage (const std::vector<char>& bytes, const std::string& fileName,
                            const std::vector<Minisign::PublicKey>& trustedKeys);

// Reads a package file whole (bounded) and opens it.
PackageOpening OpenPackageFile (const std::string& path, const std::vector<Minisign::PublicKey>& trustedKeys);

// The file name ends in FirmwarePackage::extension (any case).
bool IsPackageFileName (const std::string& path);

// The first `lines` lines of the notes, for a question.
std::string FirstLinesOf (const std::string& notes, int lines);
