#pragma once

#include <cstdint>

// The firmware version the embedded images carry. Version words hold major,
// minor, patch and build, one byte each from the top byte down, and compare as
// unsigned integers.
namespace FirmwareVersion
{
// A unit below this version needs updating in the standard mode.
inline constexpr uint32_t carried = 0x02000103;

// The carried version as shown to the user.
inline constexpr const char* carriedText = "2.0.1 (build 3)";

// In the TB3-upgrade mode, a 0xA1xx-family unit at or above this version is skipped.
inline constexpr uint32_t tb3ReinstallLimit = 0x02000104;
}
