// Fuzzes the package reader: any bytes as a package file. The archive is
// read, and whatever it yields is parsed as a signature and a manifest too,
// so that the fuzzer reaches those readers without forging a signature; the
// whole opening runs against the development key.

#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/Package/PackageArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const std::vector<Minisign::PublicKey> trusted = [] {
        std::string error;
        return std::vector<Minisign::PublicKey> { *Minisign::ParsePublicKey ("RWQAdw2BP0RKQEazwmf4T7vo7MRNoTcPhYRKrT9P1Lzc7RQ9oM0hn+je", error) };
    }();

    std::string error;
    if (const auto archive = ReadPackageArchive (data, size, error))
    {
        if (archive->manifest.size() > PackageManifest::maxBytes || archive->signature.size() > PackageArchive::maxSignatureBytes)
            std::abort();
        Minisign::ParseSignature (archive->signature, error);
        ParseManifest (archive->manifest, error);
    }
    const std::vector<char> bytes (data, data + size);
    const auto opened = OpenPackage (bytes, "fuzz.vrxfw", trusted);
    if (opened.package.has_value() == ! opened.refusal.empty())
        std::abort();
    return 0;
}
