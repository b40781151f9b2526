// Which embedded image a unit gets, by device-id, hardware revision and mode.

#include "Firmware/EmbeddedImages.h"
#include "Firmware/FirmwareCatalogue.h"

#include <gtest/gtest.h>

namespace
{
// Turns an image pointer into a readable name by comparing addresses, not contents, so a failed
// row prints a short name instead of a whole HEX text.
const char* ImageName (const char* image)
{
    const std::pair<const char*, const char*> names[] = {
        { firmwareA008, "firmwareA008" },           { firmwareA016, "firmwareA016" },
        { firmwareA108Rev01, "firmwareA108Rev01" }, { firmwareA108Rev2, "firmwareA108Rev2" },
        { firmwareA116Rev01, "firmwareA116Rev01" }, { firmwareA116Rev2, "firmwareA116Rev2" },
    };
    for (const auto& [text, name] : names)
        if (image == text)
            return name;
    // Null and an unlisted pointer get different words, so a row expecting no image cannot pass on
    // a stray pointer. An expected image missing from the table above would match any other
    // unlisted pointer, so a new image must be added there before a row uses it.
    return image == nullptr ? "no image" : "an unknown text";
}

struct Choice
{
    uint16_t deviceId;
    uint16_t hardwareRevision;
    UpdateMode mode;
    // nullptr means the unit must be refused an image.
    const char* expected;
};

TEST (FirmwareCatalogue, ChoosesByDeviceIdRevisionAndMode)
{
    using M = UpdateMode;
    // The revision counts in all its 16 bits: 0x8002 on a 0xA116 gets nothing, although its low
    // byte alone would read as revision 2.
    const Choice choices[] = {
        // The 0xA0xx units: one image each, whatever the revision.
        { 0xA008, 0, M::Standard, firmwareA008 },
        { 0xA008, 7, M::Standard, firmwareA008 },
        { 0xA016, 3, M::Standard, firmwareA016 },

        // TB3 upgrade: the 0xA0xx unit takes the matching 0xA1xx image by revision.
        { 0xA008, 0, M::Tb3Upgrade, firmwareA108Rev01 },
        { 0xA008, 1, M::Tb3Upgrade, firmwareA108Rev01 },
        { 0xA008, 2, M::Tb3Upgrade, firmwareA108Rev2 },
        { 0xA008, 3, M::Tb3Upgrade, nullptr },
        { 0xA016, 1, M::Tb3Upgrade, firmwareA116Rev01 },
        { 0xA016, 2, M::Tb3Upgrade, firmwareA116Rev2 },

        // Only the TB3 upgrade promotes.
        { 0xA008, 2, M::File, firmwareA008 },
        { 0xA016, 2, M::FactoryReset, firmwareA016 },

        // The 0xA1xx units, the same in both modes.
        { 0xA108, 0, M::Standard, firmwareA108Rev01 },
        { 0xA108, 2, M::Standard, firmwareA108Rev2 },
        { 0xA108, 2, M::Tb3Upgrade, firmwareA108Rev2 },
        { 0xA108, 3, M::Standard, nullptr },
        { 0xA108, 0xFFFF, M::Tb3Upgrade, nullptr },
        { 0xA116, 1, M::Standard, firmwareA116Rev01 },
        { 0xA116, 2, M::Standard, firmwareA116Rev2 },
        { 0xA116, 2, M::Tb3Upgrade, firmwareA116Rev2 },
        { 0xA116, 0x8002, M::Standard, nullptr },

        // Unknown device-ids, promoted or not.
        { 0xA208, 0, M::Standard, nullptr },
        { 0xA208, 0, M::Tb3Upgrade, nullptr },
        { 0xA308, 1, M::Tb3Upgrade, nullptr },
        { 0x0008, 0, M::Tb3Upgrade, nullptr },
        { 0xA009, 0, M::Tb3Upgrade, nullptr },
        { 0x0000, 0, M::Standard, nullptr },
    };

    for (const auto& c : choices)
    {
        // std::hex stays in force for the rest of the message, so the mode is printed in
        // hexadecimal too.
        SCOPED_TRACE (::testing::Message() << std::hex << "device 0x" << c.deviceId << ", revision 0x"
                                           << c.hardwareRevision << ", mode " << int (c.mode));
        // Both sides go through ImageName, which never returns null, so the string comparison is
        // in effect a comparison of image identity.
        EXPECT_STREQ (ImageName (ChooseEmbeddedImage (c.deviceId, c.hardwareRevision, c.mode)),
                      ImageName (c.expected));
    }
}
}
