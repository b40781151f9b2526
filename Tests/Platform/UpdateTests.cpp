// A whole update through the calls: erase, program block by block, finalise,
// and what the unit runs after a power-cycle.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Firmware/EmbeddedImages.h"
#include "Firmware/HexImage.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>

#include <zlib.h>

namespace
{
using namespace PlatformTest;

constexpr uint32_t finaliseFinished = 1u << 17;
constexpr uint32_t finaliseSucceeded = 0x62000000;   // bits 25, 29, 30

// Totals kept on the sending side, to be compared with what the unit reports having received.
struct Sent
{
    uint64_t bytes = 0;
    uint32_t crc = 0;
};

// Erases and programs the image's blocks (at most `blockLimit`), as the
// update engine does, waiting for readiness before each block.
Sent Program (io_connect_t connection, const char* image, size_t blockLimit = SIZE_MAX)
{
    Sent sent;
    // The erase and the start of programming come before the first block. The EXPECT checks do not
    // stop the function, so a failure here is followed by further ones from the blocks.
    EXPECT_EQ (Call (connection, Selector::startErase), kIOReturnSuccess);
    EXPECT_EQ (Call (connection, Selector::beginProgramming), kIOReturnSuccess);

    const auto hex = HexImage::LoadText (image);
    EXPECT_TRUE (hex->IsValid());
    uint8_t buffer[4096];
    // A limit of 100 stops after at most 100 * 4096 = 409600 bytes, which is how a case leaves an
    // image incomplete.
    for (size_t block = 0; block < blockLimit && ! hex->AtEnd(); ++block)
    {
        uint32_t start = 0;
        const uint32_t length = hex->ReadChunk (buffer, sizeof buffer, start);
        if (length == 0)
            break;
        uint64_t ready = 0;
        uint32_t outputs = 1;
        EXPECT_EQ (IOConnectCallScalarMethod (connection, Selector::readyForData, nullptr, 0, &ready, &outputs), kIOReturnSuccess);
        EXPECT_NE (ready, 0u);
        EXPECT_EQ (IOConnectCallStructMethod (connection, Selector::writeBlock, buffer, length, nullptr, nullptr), kIOReturnSuccess);
        sent.bytes += length;
        // crc32 carries on from the value passed in, and 0 is its starting value, so after the
        // last block this equals one CRC over all the bytes sent.
        sent.crc = uint32_t (crc32 (sent.crc, buffer, length));
    }
    return sent;
}

// Reads the status once, straight after the command, with no polling. That works because Unit sets
// the finalise time to 0. The whole register is returned, and the caller masks the bits it cares
// about.
uint32_t FinaliseStatus (io_connect_t connection, uint32_t statusRegister)
{
    EXPECT_EQ (Call (connection, Selector::finalise), kIOReturnSuccess);
    uint64_t status = 0;
    EXPECT_EQ (ReadRegister (connection, statusRegister, status), kIOReturnSuccess);
    return uint32_t (status);
}

std::string Hex32 (uint32_t value)
{
    // Ten characters and the terminator fit. The zero padding and capitals have to match the
    // listing's text: 0x1A2B becomes "0x00001A2B".
    char text[16];
    std::snprintf (text, sizeof text, "0x%08X", value);
    return text;
}

struct UpdateCase
{
    const char* name;
    uint16_t deviceId;
    uint16_t revision;
    uint32_t firmware;
    const char* image;
    size_t blockLimit;          // SIZE_MAX: the whole image
    const char* faults;         // JSON, or null
    uint32_t finaliseBits;      // of bits 17, 25, 29, 30 after finalising
    uint32_t firmwareAfter;     // read after a power-cycle
    uint16_t deviceIdAfter;
};

// GoogleTest prints the parameter through this operator, so a failure shows the case's name
// instead of raw bytes.
std::ostream& operator<< (std::ostream& out, const UpdateCase& c)
{
    return out << c.name;
}


class Update : public testing::TestWithParam<UpdateCase>
{
};

// Follows one unit through the update: set faults, open, program, finalise, compare what was
// stored, power-cycle, then read the firmware version and device ID again. The connection is
// closed before the power-cycle and a new one opened after it.
TEST_P (Update, FinalisesAndPowerCyclesAsTheUnitWould)
{
    const UpdateCase& c = GetParam();
    SimulatorHarness daemon ({ Unit ("u", c.deviceId, c.revision, c.firmware) });
    if (c.faults != nullptr)
    {
        ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "u", c.faults), "");
    }

    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-u", connection), kIOReturnSuccess);
    const Sent sent = Program (connection, c.image, c.blockLimit);
    // The status register depends on the firmware running before the update: 0x01000007 uses
    // 0x100, while 0x02000100 uses 0x700.
    const uint32_t statusRegister = c.firmware <= 0x01000007 ? 0x100 : 0x700;
    // Other bits of the status are masked off, so a case fixes only bits 17, 25, 29 and 30.
    EXPECT_EQ (FinaliseStatus (connection, statusRegister) & (finaliseFinished | finaliseSucceeded), c.finaliseBits);

    // The unit holds exactly what was sent.
    const juce::var unit = daemon.Listing ("u");
    EXPECT_EQ (unit["bytesReceived"].toString().toStdString(), std::to_string (sent.bytes));
    EXPECT_EQ (unit["storeCrc"].toString().toStdString(), Hex32 (sent.crc));
    IOServiceClose (connection);

    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::PowerCycle, "u"), "");
    ASSERT_EQ (Open ("VRX-u", connection), kIOReturnSuccess);
    uint64_t firmware = 0;
    EXPECT_EQ (ReadRegister (connection, 0x000, firmware), kIOReturnSuccess);
    EXPECT_EQ (firmware, c.firmwareAfter);
    IOServiceClose (connection);

    // The service is looked up afresh after the power-cycle. Its UID stays "VRX-u" even when the
    // new image changes the device ID on the parent, as in Tb3Upgrade, where 0xA008 becomes
    // 0xA108.
    const io_service_t service = ServiceWithUid ("VRX-u");
    io_registry_entry_t parent = 0;
    ASSERT_EQ (IORegistryEntryGetParentEntry (service, kIOServicePlane, &parent), kIOReturnSuccess);
    CFMutableDictionaryRef properties = nullptr;
    ASSERT_EQ (IORegistryEntryCreateCFProperties (parent, &properties, kCFAllocatorDefault, 0), kIOReturnSuccess);
    UInt8 id[2] = {};
    CFDataGetBytes (static_cast<CFDataRef> (CFDictionaryGetValue (properties, CFSTR ("device-id"))), CFRangeMake (0, 2), id);
    EXPECT_EQ (id[0] | id[1] << 8, c.deviceIdAfter);
    CFRelease (properties);
    IOObjectRelease (parent);
    IOObjectRelease (service);
}

// 0x00020000 | 0x62000000 = 0x62020000: finished and succeeded.
constexpr uint32_t allFinaliseBits = finaliseFinished | finaliseSucceeded;

// Finished without the success bits means the image was rejected. After any unsuccessful update
// the unit comes back with 0x01000007, even where it started at 0x02000100, as in WrongRevision; a
// successful one gives 0x02000103. FinaliseNeverFinishes expects no bits at all and sends just
// three blocks, since its outcome does not depend on a full image.
INSTANTIATE_TEST_SUITE_P (Images, Update, testing::Values (
    UpdateCase { "OwnImage", 0xA008, 1, 0x01000007, firmwareA008, SIZE_MAX, nullptr, allFinaliseBits, 0x02000103, 0xA008 },
    UpdateCase { "NewerUnitOwnImage", 0xA116, 2, 0x02000100, firmwareA116Rev2, SIZE_MAX, nullptr, allFinaliseBits, 0x02000103, 0xA116 },
    UpdateCase { "Tb3Upgrade", 0xA008, 1, 0x01000007, firmwareA108Rev01, SIZE_MAX, nullptr, allFinaliseBits, 0x02000103, 0xA108 },
    UpdateCase { "WrongDevice", 0xA008, 1, 0x01000007, firmwareA016, SIZE_MAX, nullptr, finaliseFinished, 0x01000007, 0xA008 },
    UpdateCase { "WrongRevision", 0xA116, 2, 0x02000100, firmwareA116Rev01, SIZE_MAX, nullptr, finaliseFinished, 0x01000007, 0xA116 },
    UpdateCase { "Incomplete", 0xA008, 1, 0x01000007, firmwareA008, 100, nullptr, finaliseFinished, 0x01000007, 0xA008 },
    UpdateCase { "FinaliseFails", 0xA008, 1, 0x01000007, firmwareA008, SIZE_MAX, R"({"finaliseFails": true})", finaliseFinished, 0x01000007, 0xA008 },
    UpdateCase { "FinaliseNeverFinishes", 0xA116, 2, 0x02000100, firmwareA116Rev2, 3, R"({"finaliseNeverFinishes": true})", 0, 0x01000007, 0xA116 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The counterpart to the failed updates above: this unit also starts at 0x02000100, but with
// nothing erased it keeps that version instead of dropping to 0x01000007.
TEST (Update, PowerCycleWithoutAnyUpdateKeepsTheFirmware)
{
    SimulatorHarness daemon ({ Unit ("u", 0xA116, 2, 0x02000100) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::PowerCycle, "u"), "");
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-u", connection), kIOReturnSuccess);
    uint64_t firmware = 0;
    EXPECT_EQ (ReadRegister (connection, 0x000, firmware), kIOReturnSuccess);
    EXPECT_EQ (firmware, 0x02000100u);
    IOServiceClose (connection);
}
}
