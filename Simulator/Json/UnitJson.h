#pragma once

#include "Bus/UnitBus.h"
#include "Unit/UnitDescription.h"

#include <juce_core/juce_core.h>

#include <vector>

// Units, faults and unit lists as JSON, read with JUCE's parser. Numbers may be
// JSON numbers or strings ("0xA008", "40960"). A unit:
//
//   { "key": "a008", "uid": "VRX-A008-0001", "deviceId": "0xA008",
//     "hardwareRevision": 1, "hardwareSubRevision": 0,
//     "firmware": "0x01000007", "secondaryVersion": "0x00010002",
//     "eraseMs": 1500, "notReadyMs": 2, "faults": { ... } }
//
// Only a "key" or a "uid" is required; the key defaults to the uid, and a unit
// without "uid" or "deviceId" publishes no such property. Faults, every one
// optional: "failingReads": ["0x700", ...], "eraseError": "0x00040000",
// "neverReady", "finaliseNeverFinishes", "finaliseFails": true/false,
// "vanishAfterBlocks": N (null clears it), "noDeviceUid", "noDeviceId": true/false,
// "replyDelayMs": N, "refuseOpen": "0xE00002E2", "goneAnswer": "0xE00002D9" (0 clears
// either). A unit file is { "units": [ unit, ... ] }.
namespace UnitJson
{
// Each returns an error text, empty on success.
juce::String ParseUnit (const juce::var& json, UnitDescription& unit);
juce::String ParseUnitFile (const juce::String& text, std::vector<UnitDescription>& units);

// Sets the faults the object names and leaves the others as they are.
juce::String MergeFaults (const juce::var& json, UnitFaults& faults);

juce::var UnitToJson (const UnitDescription& unit);
juce::var FaultsToJson (const UnitFaults& faults);

// What `ctl list --json` prints: one object per unit, with its identity, place
// on the bus, state, bytes received, the CRC-32 of its store and what a
// power-cycle would bring up.
juce::var ListingOf (UnitBus& bus);

juce::String Hex32 (uint32_t value);
juce::String Hex16 (uint16_t value);
}
