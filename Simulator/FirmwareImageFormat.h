#pragma once

// The layout of the data bytes inside a VRX firmware image, as the image
// generator writes it and the unit simulator checks it. The updater itself never
// looks inside an image: it passes the bytes to the unit in file order.
//
// The data cover 0x00220000 to 0x0043FFFF. They begin with a small header and
// end with a CRC-32 (zlib's crc32, little-endian) of every data byte before it.

#include <cstddef>
#include <cstdint>

namespace FirmwareImageFormat
{
inline constexpr uint32_t baseAddress = 0x00220000;
inline constexpr uint32_t blockCount = 34;                 // 64 KiB blocks, 0x0022 to 0x0043
inline constexpr uint32_t imageSize = blockCount * 0x10000; // 2,228,224 bytes
inline constexpr uint32_t crcSize = 4;
inline constexpr uint8_t magic[4] = { 'V', 'R', 'X', 'F' };

// Which hardware revisions an image is built for.
enum class RevisionClass : uint8_t
{
    Any = 0,
    Rev0To1 = 1,
    Rev2 = 2
};

struct Header
{
    uint32_t version = 0;      // firmware version word, e.g. 0x02000103
    uint16_t deviceId = 0;     // PCI device-id of the unit the image is for
    RevisionClass revisionClass = RevisionClass::Any;
    uint32_t length = 0;       // bytes in the whole image, CRC included
    uint32_t salt = 0;         // chosen by the generator so that no CRC byte is FF
};

// Serialised little-endian: magic, version, deviceId, revisionClass, one zero
// byte, length, salt.
inline constexpr size_t headerSize = 4 + 4 + 2 + 1 + 1 + 4 + 4;

namespace Detail
{
    inline uint32_t Read32 (const uint8_t* p)
    {
        return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
    }

    inline void Write32 (uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t (v >> (8 * i));
    }
}

inline void WriteHeader (const Header& header, uint8_t* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = magic[i];
    Detail::Write32 (out + 4, header.version);
    out[8] = uint8_t (header.deviceId);
    out[9] = uint8_t (header.deviceId >> 8);
    out[10] = uint8_t (header.revisionClass);
    out[11] = 0;
    Detail::Write32 (out + 12, header.length);
    Detail::Write32 (out + 16, header.salt);
}

// Returns false when the bytes do not start with a well-formed header.
inline bool ReadHeader (const uint8_t* data, size_t size, Header& header)
{
    if (size < headerSize)
        return false;
    for (int i = 0; i < 4; ++i)
        if (data[i] != magic[i])
            return false;
    if (data[10] > uint8_t (RevisionClass::Rev2) || data[11] != 0)
        return false;
    header.version = Detail::Read32 (data + 4);
    header.deviceId = uint16_t (data[8] | data[9] << 8);
    header.revisionClass = RevisionClass (data[10]);
    header.length = Detail::Read32 (data + 12);
    header.salt = Detail::Read32 (data + 16);
    return true;
}

inline uint32_t StoredCrc (const uint8_t* image, size_t size)
{
    return size < crcSize ? 0 : Detail::Read32 (image + size - crcSize);
}

inline void StoreCrc (uint8_t* image, size_t size, uint32_t crc)
{
    Detail::Write32 (image + size - crcSize, crc);
}

inline bool RevisionFits (RevisionClass revisionClass, uint16_t hardwareRevision)
{
    switch (revisionClass)
    {
        case RevisionClass::Any:     return true;
        case RevisionClass::Rev0To1: return hardwareRevision < 2;
        case RevisionClass::Rev2:    return hardwareRevision == 2;
    }
    return false;
}
}
