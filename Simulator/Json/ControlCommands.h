#pragma once

#include "Bus/UnitBus.h"
#include "Wire/UnitWire.h"

// Carries out one `ctl` request on the bus: list, plug, unplug, power-cycle,
// hold, release, set and clear faults.
UnitWire::ControlReply RunControlCommand (UnitBus& bus, const UnitWire::Control& request);
