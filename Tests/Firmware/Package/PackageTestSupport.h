/*
 * Builds a signed package from loose parts, so that a test can change one and leave the others
 * consistent. Constructing PackageParts generates the image and fills in the manifest, Archive
 * serializes and signs it, and Bytes packs the result. Nothing is signed until Archive runs, so
 * earlier manifest changes are covered by the signature. An image changed after construction no
 * longer agrees with its manifest until MatchImage is called again.
 */
#pragma once

// Packages made in memory for the tests: a small whole image, a manifest that
// matches it, signed with the development key (or another), and ways to
// spoil each part.

#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/Package/MinisignSignatures.h"
#include "Firmware/Package/PackageArchive.h"
#include "Unit/WholeImageHex.h"

#include <sodium.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace PackageTest
{
// A file that cannot be opened yields an empty string, the same as an empty file, so a wrong path
// shows up only in whatever parses the text.
inline std::string ReadWhole (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Minisign::SecretKey DevelopmentSecretKey()
{
    std::string error;
    return *Minisign::ParseSecretKey (ReadWhole (VRX_SOURCE_DIR "/Tools/keys/development.key"), error);
}

inline Minisign::PublicKey DevelopmentPublicKey()
{
    std::string error;
    return *Minisign::ParsePublicKey (ReadWhole (VRX_SOURCE_DIR "/Tools/keys/development.pub"), error);
}

inline std::string Sha256 (const std::vector<char>& bytes)
{
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (hash, reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    // Two digits per byte and the terminating NUL: 65 characters for a 32-byte hash.
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex (hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// The parts of a package before they are zipped, each open to spoiling.
struct PackageParts
{
    PackageManifest manifest;
    std::vector<char> image;
    Minisign::SecretKey signer = DevelopmentSecretKey();
    std::string signedManifest;   // what the signature is of; the manifest when empty

    // The image's device-id is separate from `fits`, so a test can pair a manifest with an image
    // made for another unit.
    PackageParts (std::vector<PackageFits> fits, uint32_t version, uint16_t imageDeviceId = 0xA008)
    {
        const std::string hex = WholeImageHex::Make (imageDeviceId, 0, version, 600);
        image.assign (hex.begin(), hex.end());
        manifest.fits = std::move (fits);
        manifest.versionWord = version;
        manifest.imageName = "a008.hex";
        manifest.notes = "Faster erase.\nFixes the fan curve.\nThird line.\nFourth line.";
        MatchImage();
    }

    // Updates the size and hash only. Leave it out after changing the image to get a package whose
    // manifest contradicts its contents.
    void MatchImage()
    {
        manifest.imageBytes = image.size();
        manifest.imageSha256 = Sha256 (image);
    }

    PackageArchive Archive() const
    {
        PackageArchive archive;
        archive.manifest = ManifestJson (manifest);
        // With `signedManifest` set, the archive still carries the real manifest, but the
        // signature belongs to the other text.
        const std::string& signedText = signedManifest.empty() ? archive.manifest : signedManifest;
        const auto signature = Minisign::Sign (signer, reinterpret_cast<const uint8_t*> (signedText.data()), signedText.size(),
                                               "timestamp:0\tfile:manifest.json\thashed");
        archive.signature = Minisign::SignatureText (signature, "test");
        archive.imageName = manifest.imageName;
        archive.image = image;
        return archive;
    }

    std::vector<char> Bytes() const { return WritePackageArchive (Archive()); }
};
}
