#pragma once

// A unit's fields as the command line shows them. What was not read is said
// to be unknown (null in JSON), never a made-up 0: a unit in use or not
// answering had no version read, a device-id of 0 could not be read, an empty
// UID was not read.

#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/RunPlan.h"
#include "Update/UpdateJournal.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace UnitFields
{
// `list --json`'s object for a unit of the scan, with what it `needs`.
juce::var Listed (const UnitRecord& unit, const char* needs);

// `list`'s line for it, without the line end.
std::string ListedLine (const UnitRecord& unit, const char* needs);

// "0xA008", or null when unread.
juce::var DeviceId (uint16_t deviceId);
// The UID, or null when unread.
juce::var Uid (const std::string& uid);

// A run's entry for a unit (the history's fields) with null for what was
// never read: its version when the scan before the run could not read it and
// the run did not either. `listed` is the unit as that scan found it (null
// when it was not listed).
void BlankUnread (juce::var& entry, const PlannedUnit& unit, const UnitRecord* listed);

// Beside the `imageInstalled` of a unit written (or that a dry run would
// write), what it was given as the journal's started line records it: the
// version word it brings when known (`imageVersionWord`) and the file of a
// file install (`file`: for a package its image's SHA-256, signer and version).
void AddImageGiven (juce::var& entry, const ImageToInstall& image);

// The unit of `units` with this UID; null when none is.
const UnitRecord* Find (const std::vector<UnitRecord>& units, const std::string& uid);
}
