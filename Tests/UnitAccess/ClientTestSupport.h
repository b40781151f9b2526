#pragma once

// What the update-client tests share: the events the client reports, waiting
// for notifications by running the run-loop sources, the units of the list by
// "device UID", and the update-mode bits a unit was left with.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Platform/RunLoopPump.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ClientTest
{
using PlatformTest::SimulatorHarness;
using PlatformTest::Unit;
using UnitWire::ControlCommand;

// The events the client sent, in order.
struct EventLog
{
    std::vector<ClientEvent> events;

    static void Record (void* context, int event, int reserved)
    {
        EXPECT_EQ (reserved, 0);
        static_cast<EventLog*> (context)->events.push_back (static_cast<ClientEvent> (event));
    }

    size_t Count (ClientEvent event) const
    {
        return size_t (std::count (events.begin(), events.end(), event));
    }
};

// Finalise polls in the tests pause a millisecond instead of ten seconds.
inline constexpr std::chrono::milliseconds shortPollWait { 1 };

// Runs the run-loop sources, as the message loop does, until `done`; gives up
// after five seconds of waiting for the daemon.
inline bool PumpUntil (const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! done() && std::chrono::steady_clock::now() < deadline)
        PumpRunLoopSources (std::chrono::milliseconds (50));
    return done();
}

// Runs whatever sources are ready now; for checking that nothing more comes.
inline void PumpReadySources()
{
    while (PumpRunLoopSources (std::chrono::milliseconds (0)) > 0)
    {
    }
}

inline const UnitRecord* FindUnit (const Halvo_VRX_UpdateClientLibrary& client, const std::string& uid)
{
    for (const UnitRecord& unit : client.unitList)
        if (uid == unit.uid)
            return &unit;
    return nullptr;
}

inline std::vector<std::string> UidsOf (const Halvo_VRX_UpdateClientLibrary& client)
{
    std::vector<std::string> uids;
    for (const UnitRecord& unit : client.unitList)
        uids.push_back (unit.uid);
    return uids;
}

// Connects the unit of the last scan with that "device UID".
inline void Connect (VRX_UpdateClientInterface& client, const std::string& uid)
{
    const UnitRecord* unit = FindUnit (client, uid);
    ASSERT_NE (unit, nullptr) << uid;
    client.ConnectUnit (unit->service);
}

// Bit 31 of the three update-mode registers, read through a connection of our
// own (the unit must be free).
inline std::array<bool, 3> UpdateModeBits (const std::string& uid)
{
    std::array<bool, 3> bits {};
    io_connect_t connection = 0;
    EXPECT_EQ (PlatformTest::Open (uid, connection), kIOReturnSuccess);
    const uint32_t offsets[] = { 0x500, 0x504, 0x508 };
    for (size_t i = 0; i < 3; ++i)
    {
        uint64_t value = 0;
        EXPECT_EQ (PlatformTest::ReadRegister (connection, offsets[i], value), kIOReturnSuccess);
        bits[i] = (value & 0x80000000u) != 0;
    }
    IOServiceClose (connection);
    return bits;
}

inline constexpr std::array<bool, 3> underWay { true, true, true };
inline constexpr std::array<bool, 3> notUnderWay { false, false, false };
}
