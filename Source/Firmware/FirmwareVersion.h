#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The firmware version the embedded images carry. Version words hold major,
// minor, patch and build, one byte each from the top byte down, and compare as
// unsigned integers.
namespace FirmwareVersion
{
// A unit below this version needs updating in the standard mode.
inline constexpr uint32_t carried = 0x02000103;

// The carried version as shown to the user.
inline constexpr const char* carriedText = "2.0.1 (build 3)";

// Whether a unit gets the carried firmware: below the carried version, or
// in the TB3-upgrade mode an 0xA0xx unit (bits 8-11 of its device-id clear),
// whatever it runs. An 0xA1xx unit at the carried version or newer is left
// alone in both modes.
inline constexpr bool WantsCarried (uint16_t deviceId, uint32_t firmware, bool tb3Upgrade)
{
    return firmware < carried || (tb3Upgrade && (deviceId & 0x0F00) == 0);
}

// "2.0.1 (build 3)" for 0x02000103.
inline std::string Text (uint32_t version)
{
    char text[32];
    std::snprintf (text, sizeof text, "%u.%u.%u (build %u)", unsigned (version >> 24), unsigned ((version >> 16) & 0xFF),
                   unsigned ((version >> 8) & 0xFF), unsigned (version & 0xFF));
    return text;
}
}
