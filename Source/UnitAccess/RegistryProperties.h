#pragma once

// The two registry properties that identify a unit: "device UID" on its
// "VRX_Driver" service and "device-id" on the service's parent in the
// "IOService" plane (the PCI device).

#include "Platform/IOKit.h"

#include <cstdint>
#include <string>

namespace RegistryProperties
{
// The service's "device UID" string in Mac Roman; false when the properties
// cannot be read, the string is missing or it cannot be converted.
bool ReadDeviceUid (io_service_t service, std::string& uid);

// The first two bytes, little-endian, of the parent's "device-id"; false when
// there is no parent, its properties cannot be read or hold no such data.
bool ReadParentDeviceId (io_service_t service, uint16_t& deviceId);
}
