#pragma once

// The words for a unit list: how many units there are, how many need
// updating, or why nothing can be done (the unit service itself could not be
// asked, say), and whether UPDATE is offered. A pure function of the list and
// the mode, so that the window and a command line word the same list alike.

#include "Firmware/UpdateMode.h"
#include "UnitAccess/UpdateClientLibrary.h"

#include <set>
#include <string>
#include <vector>

// What one unit of the list needs in a mode.
enum class UnitNeed
{
    InUse,          // another application holds it
    NotAnswering,   // it could not be opened or read
    Update,         // it needs work and there is something to program it with
    UpToDate,       // it needs nothing
    NoImage         // it is below the carried version, but no image in this program fits it
};

// `withoutFirmware`: a failed update left the unit erased or half written in
// this session; whatever version it still reports, the standard update and the
// TB3 upgrade give it the carried firmware again.
UnitNeed JudgeUnit (const UnitRecord& unit, UpdateMode mode, bool withoutFirmware = false);

// What the list comes to.
struct ScanSummary
{
    std::string device;           // the device line
    std::string status;           // the status line; empty: hidden
    bool buttonEnabled = false;
    bool buttonVisible = false;
    bool rescan = false;          // a unit is in use: look again on the next tick
    bool retryService = false;    // the unit service could not be asked: ask again in a second
};

struct UnitListState
{
    const std::vector<UnitRecord>& units;
    UpdateMode mode = UpdateMode::Standard;
    bool fileReady = false;       // the file mode has a valid image to program
    std::string serviceProblem;   // why the scan could not ask for the units; empty when it could
    const std::set<std::string>* withoutFirmware = nullptr;   // UIDs a failed update left erased or half written
    std::string oneUnit;          // the unit the file and factory-reset modes work on (UID), when several are listed
};

ScanSummary SummariseUnits (const UnitListState& list);
