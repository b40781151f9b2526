#pragma once

// Helpers for the simulator tests: the embedded firmware images as the bytes a
// unit receives, a unit description with zero wait times, and a temporary folder.

#include "Firmware/EmbeddedImages.h"
#include "Unit/UnitDescription.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace SimTest
{
using Bytes = std::vector<uint8_t>;

inline int HexDigit (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw std::runtime_error ("not a hex digit");
}

// The data bytes of a well-formed Intel HEX text, in file order: what the
// updater sends to a unit block by block.
inline Bytes DataBytesOf (const char* text)
{
    Bytes data;
    for (const char* p = text; *p != '\0';)
    {
        if (*p != ':')
        {
            ++p;
            continue;
        }
        auto byteAt = [p] (int index) { return uint8_t (HexDigit (p[1 + 2 * index]) << 4 | HexDigit (p[2 + 2 * index])); };
        const int count = byteAt (0);
        const int type = byteAt (3);
        if (type == 0x01)
            break;
        if (type == 0x00)
            for (int i = 0; i < count; ++i)
                data.push_back (byteAt (4 + i));
        p += 1 + 2 * (5 + count);
    }
    return data;
}

// Decoded once per test program.
inline const Bytes& Image (const char* text)
{
    static std::map<const char*, Bytes> cache;
    auto it = cache.find (text);
    if (it == cache.end())
        it = cache.emplace (text, DataBytesOf (text)).first;
    return it->second;
}

inline UnitDescription Unit (uint16_t deviceId, uint16_t revision, uint32_t firmware, const std::string& key = "unit")
{
    UnitDescription unit;
    unit.key = key;
    unit.deviceUid = "UID-" + key;
    unit.deviceId = deviceId;
    unit.hardwareRevision = revision;
    unit.hardwareSubRevision = 3;
    unit.firmwareVersion = firmware;
    unit.secondaryVersion = 0x00050006;
    unit.timing.erase = SimClock::Duration { 0 };
    unit.timing.notReadyAfterBlock = SimClock::Duration { 0 };
    unit.timing.finalise = SimClock::Duration { 0 };
    return unit;
}

// A fresh folder under /tmp, removed with everything in it at the end.
class TemporaryFolder final
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/vrx-sim-test-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            throw std::runtime_error ("mkdtemp failed");
        path = pattern;
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    std::string path;
};
}
