#pragma once

#include "FirmwareImageFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

// What a unit checks when it finalises: the bytes received are exactly one
// whole firmware image (header, length and CRC-32 agree).
std::optional<FirmwareImageFormat::Header> ReadWholeImage (const std::vector<uint8_t>& bytes);

// An image fits a unit when it is built for the unit's device-id and hardware
// revision, or, on an 0xA0xx unit, for the matching 0xA1xx unit (the TB3 upgrade).
bool ImageFitsUnit (const FirmwareImageFormat::Header& header, uint16_t deviceId, uint16_t hardwareRevision);

// zlib's CRC-32 of the bytes (0 for none).
uint32_t Crc32Of (const std::vector<uint8_t>& bytes);
