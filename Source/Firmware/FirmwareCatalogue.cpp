/*
 * Picks a unit's firmware text in two steps: the mode may first change the device-id, then a fixed
 * table, helped by the hardware revision for the 0xA1xx units, gives the image.
 */
#include "Firmware/FirmwareCatalogue.h"

#include "Firmware/EmbeddedImages.h"

namespace
{
constexpr uint16_t familyBits = 0x0F00;   // bits 8-11 tell the 0xA0xx and 0xA1xx families apart
constexpr uint16_t tb3Bit = 0x0100;

// The 0xA1xx units have two images: one for hardware revisions 0 and 1, one for 2.
const char* ByRevision (uint16_t hardwareRevision, const char* rev01, const char* rev2)
{
    if (hardwareRevision < 2)
        return rev01;
    if (hardwareRevision == 2)
        return rev2;
    // A revision above 2 gets no image at all, not the nearest one.
    return nullptr;
}
}

uint16_t DeviceIdAfter (uint16_t deviceId, UpdateMode mode)
{
    // With the upgrade mode 0xA008 becomes 0xA108; 0xA108 already has a family bit set and stays
    // as it is.
    if (mode == UpdateMode::Tb3Upgrade && (deviceId & familyBits) == 0)
        return uint16_t (deviceId | tb3Bit);
    return deviceId;
}

const char* ChooseEmbeddedImage (uint16_t deviceId, uint16_t hardwareRevision, UpdateMode mode)
{
    deviceId = DeviceIdAfter (deviceId, mode);

    switch (deviceId)
    {
        case 0xA008: return firmwareA008;
        case 0xA016: return firmwareA016;
        case 0xA108: return ByRevision (hardwareRevision, firmwareA108Rev01, firmwareA108Rev2);
        case 0xA116: return ByRevision (hardwareRevision, firmwareA116Rev01, firmwareA116Rev2);
        default:     return nullptr;
    }
}
