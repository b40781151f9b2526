// The stand-in's return codes are Apple's numbers (IOReturn.h: 0xE0000000 |
// the common code), and the simulator answers with the same numbers, so that
// code which tells one failure from another here does so on a Mac too.

#include "Platform/IOKit.h"

#include "Wire/UnitWire.h"

#include <gtest/gtest.h>

namespace
{
// Compares the platform layer's return codes, row by row, with a second source: first with numbers
// written out here, then with the constants the simulator puts on the wire. Both tests fill the
// same kind of table and go through it in the same way, so a new code needs a row in the first
// and, if the simulator can answer with it, one in the second.
struct CodeCase
{
    // Printed on a mismatch, since the two numbers alone would not tell which row failed.
    const char* name;
    kern_return_t value;
    // The expected number; in the second test this holds the simulator's constant instead.
    uint32_t apple;
};

TEST (ReturnCodes, AreApplesNumbers)
{
    // Written as literals on purpose: taken from the header under test, they would agree with any
    // mistake in it. The first and last rows lie outside the 0xE0000000 range.
    const CodeCase cases[] = {
        { "kIOReturnSuccess", kIOReturnSuccess, 0 },
        { "kIOReturnError", kIOReturnError, 0xE00002BC },
        { "kIOReturnNoMemory", kIOReturnNoMemory, 0xE00002BD },
        { "kIOReturnNoResources", kIOReturnNoResources, 0xE00002BE },
        { "kIOReturnIPCError", kIOReturnIPCError, 0xE00002BF },
        { "kIOReturnNoDevice", kIOReturnNoDevice, 0xE00002C0 },
        { "kIOReturnNotPrivileged", kIOReturnNotPrivileged, 0xE00002C1 },
        { "kIOReturnBadArgument", kIOReturnBadArgument, 0xE00002C2 },
        { "kIOReturnExclusiveAccess", kIOReturnExclusiveAccess, 0xE00002C5 },
        { "kIOReturnUnsupported", kIOReturnUnsupported, 0xE00002C7 },
        { "kIOReturnIOError", kIOReturnIOError, 0xE00002CA },
        { "kIOReturnNotOpen", kIOReturnNotOpen, 0xE00002CD },
        { "kIOReturnNotWritable", kIOReturnNotWritable, 0xE00002CF },
        { "kIOReturnBusy", kIOReturnBusy, 0xE00002D5 },
        { "kIOReturnTimeout", kIOReturnTimeout, 0xE00002D6 },
        { "kIOReturnOffline", kIOReturnOffline, 0xE00002D7 },
        { "kIOReturnNotReady", kIOReturnNotReady, 0xE00002D8 },
        { "kIOReturnNotAttached", kIOReturnNotAttached, 0xE00002D9 },
        { "kIOReturnNoSpace", kIOReturnNoSpace, 0xE00002DB },
        { "kIOReturnNotPermitted", kIOReturnNotPermitted, 0xE00002E2 },
        { "kIOReturnAborted", kIOReturnAborted, 0xE00002EB },
        { "kIOReturnNotResponding", kIOReturnNotResponding, 0xE00002ED },
        { "kIOReturnNotFound", kIOReturnNotFound, 0xE00002F0 },
        { "MACH_SEND_INVALID_DEST", MACH_SEND_INVALID_DEST, 0x10000003 },
    };
    // The cast brings both sides to unsigned 32 bits, so codes with the top bit set, such as
    // 0xE00002BC, compare by their bits.
    for (const CodeCase& c : cases)
        EXPECT_EQ (uint32_t (c.value), c.apple) << c.name;
}

TEST (ReturnCodes, TheSimulatorAnswersWithTheSameNumbers)
{
    namespace Result = UnitWire::Result;
    // The names are those of the wire constants, without the kIOReturn prefix.
    const CodeCase cases[] = {
        { "noResources", kIOReturnNoResources, Result::noResources },
        { "noDevice", kIOReturnNoDevice, Result::noDevice },
        { "notPrivileged", kIOReturnNotPrivileged, Result::notPrivileged },
        { "badArgument", kIOReturnBadArgument, Result::badArgument },
        { "unsupported", kIOReturnUnsupported, Result::unsupported },
        { "ioError", kIOReturnIOError, Result::ioError },
        { "notOpen", kIOReturnNotOpen, Result::notOpen },
        { "notWritable", kIOReturnNotWritable, Result::notWritable },
        { "exclusiveAccess", kIOReturnExclusiveAccess, Result::exclusiveAccess },
        { "busy", kIOReturnBusy, Result::busy },
        { "notReady", kIOReturnNotReady, Result::notReady },
        { "noSpace", kIOReturnNoSpace, Result::noSpace },
        { "notFound", kIOReturnNotFound, Result::notFound },
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ (uint32_t (c.value), c.apple) << c.name;
}
}
