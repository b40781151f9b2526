#pragma once

#include "Firmware/UpdateMode.h"
#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/ScanSummary.h"

#include <cstdint>
#include <string>
#include <vector>

// The words for the units a scan found, one line each, as the device line's
// tooltip shows them: the UID, the device-id, the hardware revision, the
// firmware and what the unit needs, for example
//   2 VRX units attached:
//   VRX-A008-0001: device-id 0xA008, hardware revision 1, firmware 1.0.0 (build 7), needs updating
//   VRX-A116-0002: device-id 0xA116, in use by another application
// A unit that could not be read shows only what the scan knows of it. A unit
// awaiting its power-cycle, or whose update was interrupted, says so
// (`standings`, by UID).
namespace AttachedUnitsText
{
std::string Describe (const std::vector<UnitRecord>& units, UpdateMode mode, const UnitStandings& standings = {});

}
