#pragma once

// A small whole firmware image for one device, as Intel HEX text (see
// WholeImageHex): tests and the end-to-end test's file maker share it.

#include "Unit/WholeImageHex.h"

namespace TestImages
{
inline std::string SmallImageHex (uint16_t deviceId, uint8_t revisionClass, uint32_t version, size_t payload)
{
    return WholeImageHex::Make (deviceId, revisionClass, version, payload);
}
}
