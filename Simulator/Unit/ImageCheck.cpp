/*
 * Decides whether received bytes are one whole firmware image and whether that image belongs on a
 * given unit.
 */
#include "Unit/ImageCheck.h"

#include <zlib.h>

namespace
{
constexpr uint16_t familyBits = 0x0F00;   // all clear on the 0xA0xx family
constexpr uint16_t tb3Bit = 0x0100;
}

std::optional<FirmwareImageFormat::Header> ReadWholeImage (const std::vector<uint8_t>& bytes)
{
    using namespace FirmwareImageFormat;
    Header header;
    if (! ReadHeader (bytes.data(), bytes.size(), header))
        return std::nullopt;
    // The lower bound on the length keeps bytes.size() - crcSize below from wrapping around.
    if (header.length != bytes.size() || header.length < headerSize + crcSize)
        return std::nullopt;
    const uint32_t crc = uint32_t (crc32 (0L, bytes.data(), uInt (bytes.size() - crcSize)));
    if (crc != StoredCrc (bytes.data(), bytes.size()))
        return std::nullopt;
    return header;
}

bool ImageFitsUnit (const FirmwareImageFormat::Header& header, uint16_t deviceId, uint16_t hardwareRevision)
{
    if (! FirmwareImageFormat::RevisionFits (header.revisionClass, hardwareRevision))
        return false;
    if (header.deviceId == deviceId)
        return true;
    // A 0xA008 unit has bits 8 to 11 clear and so takes an image for 0xA108; a 0xA108 unit takes
    // its own id alone, so there is no way back.
    return (deviceId & familyBits) == 0 && header.deviceId == (deviceId | tb3Bit);
}

uint32_t Crc32Of (const std::vector<uint8_t>& bytes)
{
    return uint32_t (crc32 (0L, bytes.data(), uInt (bytes.size())));
}
