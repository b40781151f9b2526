// The device line while a unit is at work names the unit, and says in words
// when the client's last call to it failed, never its raw code.

#include "Update/FailureWords.h"

#include <gtest/gtest.h>

namespace
{
TEST (FailureWords, TheDeviceLineOfARunNeverShowsARawCode)
{
    const struct
    {
        const char* message;
        const char* uid;
        const char* line;
    } cases[] = {
        { "VRX-A008-0001", "VRX-A008-0001", "VRX-A008-0001" },
        { "error: e00002c0", "VRX-A008-0001", "VRX-A008-0001 did not answer; asking again." },
        { "error: e00002c0", "", "error: e00002c0" },   // no unit to name: what the client said
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.message);
        EXPECT_EQ (FailureWords::DeviceLine (row.message, row.uid), row.line);
    }
}
}
