#pragma once

// The three entries of a firmware package (`*.vrxfw`), a zip archive read in
// memory: manifest.json, manifest.json.minisig and the image the manifest
// names. A package is hostile input until its signature is checked, so the
// archive is read with care: exactly those three entries, each once, no entry
// name with a folder ('/' or '\') or "..", every size bounded before anything
// is inflated and checked again while it is, and nothing written to disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PackageArchive
{
    static constexpr const char* manifestName = "manifest.json";
    static constexpr const char* signatureName = "manifest.json.minisig";
    static constexpr size_t maxSignatureBytes = 16 * 1024;
    // Image, manifest, signature and the archive's own records.
    static constexpr size_t maxPackageBytes = (size_t (64) << 20) + (1 << 20);

    std::string manifest;
    std::string signature;
    std::string imageName;
    std::vector<char> image;
};

// Reads the archive's entries; `error` says why not ("an entry name with a
// folder in it", "two manifests"...).
std::optional<PackageArchive> ReadPackageArchive (const void* data, size_t size, std::string& error);

// Writes a package of the three entries (deflated), for the maker's tool.
std::vector<char> WritePackageArchive (const PackageArchive& archive);
