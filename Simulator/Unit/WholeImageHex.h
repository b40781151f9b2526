#pragma once

// A whole firmware image for one device as Intel HEX text: the header the
// simulated units check, `payload` bytes of data and the CRC, 16 data bytes
// a record from 0x00220000 upward, in address order. The units take it as
// they take the embedded images; `vrx-unit-sim make-image` writes it, and the
// tests make theirs with it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace WholeImageHex
{
inline std::string Make (uint16_t deviceId, uint8_t revisionClass, uint32_t version, size_t payload)
{
    std::vector<uint8_t> bytes (20 + payload + 4);
    const uint8_t header[20] = { 'V', 'R', 'X', 'F', uint8_t (version), uint8_t (version >> 8), uint8_t (version >> 16),
                                 uint8_t (version >> 24), uint8_t (deviceId), uint8_t (deviceId >> 8), revisionClass, 0,
                                 uint8_t (bytes.size()), uint8_t (bytes.size() >> 8), uint8_t (bytes.size() >> 16),
                                 uint8_t (bytes.size() >> 24), 0, 0, 0, 0 };
    std::copy (std::begin (header), std::end (header), bytes.begin());
    for (size_t i = 0; i < payload; ++i)
        bytes[20 + i] = uint8_t (i * 13 + 5);
    const uint32_t crc = uint32_t (crc32 (0L, bytes.data(), uInt (bytes.size() - 4)));
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + size_t (i)] = uint8_t (crc >> (8 * i));

    std::string text;
    char line[80];
    const auto record = [&] (uint8_t count, uint16_t address, uint8_t type, const uint8_t* data) {
        uint8_t sum = uint8_t (count + (address >> 8) + (address & 0xFF) + type);
        int at = std::snprintf (line, sizeof line, ":%02X%04X%02X", count, address, type);
        for (uint8_t i = 0; i < count; ++i)
        {
            sum = uint8_t (sum + data[i]);
            at += std::snprintf (line + at, sizeof line - size_t (at), "%02X", data[i]);
        }
        std::snprintf (line + at, sizeof line - size_t (at), "%02X\n", uint8_t (0x100 - sum) & 0xFF);
        text += line;
    };
    uint32_t address = 0x00220000;
    uint32_t upper = 0xFFFFFFFF;
    for (size_t at = 0; at < bytes.size(); at += 16)
    {
        if ((address >> 16) != upper)
        {
            upper = address >> 16;
            const uint8_t extended[2] = { uint8_t (upper >> 8), uint8_t (upper) };
            record (2, 0, 0x04, extended);
        }
        const uint8_t count = uint8_t (std::min<size_t> (16, bytes.size() - at));
        record (count, uint16_t (address & 0xFFFF), 0x00, bytes.data() + at);
        address += count;
    }
    record (0, 0, 0x01, nullptr);
    return text;
}

}
