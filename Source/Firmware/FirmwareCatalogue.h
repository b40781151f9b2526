#pragma once

#include "Firmware/UpdateMode.h"

#include <cstdint>

// Chooses the embedded firmware image for a unit from its PCI device-id and
// hardware revision. Returns one of the six constant HEX texts, or nullptr when
// the program carries no image for the unit. Nothing is copied.
//
// In the Tb3Upgrade mode a 0xA0xx-family unit (bits 8-11 of the device-id all
// clear) is given the image of the matching 0xA1xx unit.
const char* ChooseEmbeddedImage (uint16_t deviceId, uint16_t hardwareRevision, UpdateMode mode);

// The device-id a unit has once a run of `mode` has given it its image: in
// the Tb3Upgrade mode a 0xA0xx-family unit becomes the matching 0xA1xx unit;
// every other unit keeps its own.
uint16_t DeviceIdAfter (uint16_t deviceId, UpdateMode mode);
