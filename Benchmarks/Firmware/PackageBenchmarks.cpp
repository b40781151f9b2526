// Opening a firmware package with an image the size of the embedded ones
// (about 6 MB of HEX text): the archive inflated, the signature checked, the
// image's SHA-256 and its validation in address order.

#include "Firmware/EmbeddedImages.h"
#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/Package/MinisignSignatures.h"
#include "Firmware/Package/PackageArchive.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>

namespace
{
// Builds the package in memory and signs it with a key pair made on each call. The caller has to
// open it with the key put in publicKey, as no earlier key matches.
std::vector<char> SixMegabytePackage (Minisign::PublicKey& publicKey)
{
    const auto [pub, secret] = Minisign::GenerateKeyPair();
    publicKey = pub;
    PackageArchive archive;
    const char* text = firmwareA008;
    archive.image.assign (text, text + std::strlen (text));
    archive.imageName = "a008.hex";

    PackageManifest manifest;
    manifest.fits = { { 0xA008, std::nullopt } };
    manifest.versionWord = 0x02000201;
    manifest.imageName = archive.imageName;
    manifest.imageBytes = archive.image.size();
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (hash, reinterpret_cast<const unsigned char*> (archive.image.data()), archive.image.size());
    // Two digits for each hash byte and the closing null: 2 * 32 + 1 = 65 characters.
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex (hex, sizeof hex, hash, sizeof hash);
    manifest.imageSha256 = hex;
    archive.manifest = ManifestJson (manifest);
    // The signature covers the manifest's bytes, and the image is tied to it through the size and
    // SHA-256 recorded there. The manifest must therefore be complete before it is signed; a later
    // change to it would leave the signature not matching.
    archive.signature = Minisign::SignatureText (
        Minisign::Sign (secret, reinterpret_cast<const uint8_t*> (archive.manifest.data()), archive.manifest.size(), "t"), "c");
    return WritePackageArchive (archive);
}

void BM_OpenPackage (benchmark::State& state)
{
    Minisign::PublicKey key;
    // Fills key, so it has to run before the loop uses it; building, hashing and signing stay
    // outside the timing.
    const auto bytes = SixMegabytePackage (key);
    for (auto _ : state)
    {
        auto opened = OpenPackage (bytes, "a008.vrxfw", { key });
        // A refused package is reported as an error, so that the time of a refusal does not pass
        // for that of an opening.
        if (! opened.package)
            state.SkipWithError (opened.refusal.c_str());
        benchmark::DoNotOptimize (opened);
    }
    state.counters["packageBytes"] = double (bytes.size());
}
BENCHMARK (BM_OpenPackage)->Unit (benchmark::kMillisecond);
}
