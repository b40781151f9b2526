#pragma once

// manifest.json of a firmware package: which units it fits, the version it
// brings, its image and release notes.
//
//   {
//     "format": 1,
//     "fits": [ { "deviceId": "0xA008", "revisions": "any" },
//               { "deviceId": "0xA108", "revisions": [0, 1] } ],
//     "version": { "word": "0x02000201", "text": "2.0.2 (build 1)" },
//     "image": { "name": "a008.hex", "bytes": 6123456, "sha256": "<64 hex digits>" },
//     "notes": "Plain text."
//   }
//
// Reading is strict: every field must be there with its type and range, the
// text must be the word's, and nothing is taken that is not understood.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct PackageFits
{
    uint16_t deviceId = 0;
    std::optional<std::set<uint16_t>> revisions;   // nullopt: any revision

    bool Fits (uint16_t unitDeviceId, uint16_t hardwareRevision) const
    {
        return unitDeviceId == deviceId && (! revisions || revisions->count (hardwareRevision) != 0);
    }
};

struct PackageManifest
{
    static constexpr int formatVersion = 1;
    static constexpr size_t maxBytes = 64 * 1024;
    static constexpr size_t maxImageBytes = size_t (64) << 20;

    std::vector<PackageFits> fits;
    uint32_t versionWord = 0;
    std::string imageName;
    uint64_t imageBytes = 0;
    std::string imageSha256;   // 64 lower-case hex digits
    std::string notes;

    // The device-ids it fits, "0xA008, 0xA108 (revisions 0-1)".
    std::string FitsText() const;
};

// `error` says what is wrong.
std::optional<PackageManifest> ParseManifest (const std::string& json, std::string& error);
std::string ManifestJson (const PackageManifest& manifest);

// A `--fits` value: "0xA008" (any revision), "0xA108:0-1", "0xA116:2",
// "0xA116:0,2".
std::optional<PackageFits> ParseFits (const std::string& text);

// An entry name a package may hold: no folder, nothing that climbs out.
bool IsPlainEntryName (const std::string& name);
