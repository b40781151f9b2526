#pragma once

// The units the command line's tests plug into the simulator, and the names
// those tests use for the simulator's commands.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include <chrono>
#include <cstdint>

namespace CommandLineUnits
{
using PlatformTest::SimulatorHarness;
using PlatformTest::Unit;
using UnitWire::ControlCommand;
using namespace std::chrono_literals;

inline constexpr uint32_t carried = 0x02000103;
// An old 0xA008 unit that needs updating, and an 0xA116 unit at the carried version.
inline const UnitDescription old008 = Unit ("a", 0xA008, 1, 0x01000007);
inline const UnitDescription current116 = Unit ("b", 0xA116, 2, carried);
}
