#pragma once

#include <array>
#include <cstdint>

// Character-to-digit table of the text reader: one look-up per character.
namespace HexDigits
{
// Flag of the text's terminating NUL; no digit value has this bit.
inline constexpr uint8_t endOfText = 0x10;

// '0'-'9', 'A'-'F' and 'a'-'f' are their values; any other character counts as
// its low four bits, so only the checksum can reject it.
inline constexpr std::array<uint8_t, 256> values = []
{
    std::array<uint8_t, 256> table {};
    for (int c = 0; c < 256; ++c)
    {
        const bool letter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        table[size_t (c)] = uint8_t (letter ? (c & 0x0F) + 9 : c & 0x0F);
    }
    table[0] = endOfText;
    return table;
}();
}
