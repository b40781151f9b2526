#pragma once

// The words for a unit list: how many units there are, how many need
// updating, or why nothing can be done (the unit service itself could not be
// asked, say), and whether UPDATE is offered. A pure function of the list and
// the mode, so that the window and a command line word the same list alike.

#include "Firmware/UpdateMode.h"
#include "UnitAccess/UpdateClientLibrary.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// What one unit of the list needs in a mode.
enum class UnitNeed
{
    InUse,          // another application holds it
    NotAllowed,     // the system does not let this program open its driver
    NotAnswering,   // it has not answered for longer than a slow unit may take
    Waiting,        // it has not answered yet: it is asked again
    Update,         // it needs work and there is something to program it with
    UpToDate,       // it needs nothing
    NoImage,        // it is below the carried version, but no image in this program fits it
    AwaitingPowerCycle,   // it was updated (or reset) and runs the new firmware once power-cycled
    Interrupted,    // an update of it was interrupted: it needs the carried firmware again
    SharedUid       // another attached unit answers to its UID: neither is written, nor counted up to date
};

// What is known of a unit beyond the version it reports: from this session,
// from the journal of updates and from the unit's own status.
struct UnitStanding
{
    enum class Kind
    {
        Normal,
        WithoutFirmware,      // a failed update of this session left it erased or half written
        AwaitingPowerCycle,   // updated or reset, not yet power-cycled
        Interrupted           // an update of it started and never ended
    };
    Kind kind = Kind::Normal;
    std::string since;        // for an interrupted update, when it started: "16 Dec at 14:03" (local time)
};
using UnitStandings = std::map<std::string, UnitStanding>;   // by UID; a unit not in it is Normal

// A unit without firmware or interrupted gets the carried firmware from the
// standard update and the TB3 upgrade, whatever version it still reports; a
// unit awaiting its power-cycle gets nothing more from them.
// A unit that could not be read, or whose probe has not answered yet, is
// waited for until `answerOverdue` (it has not answered for longer than a
// slow unit may take), then it is not answering.
UnitNeed JudgeUnit (const UnitRecord& unit, UpdateMode mode, UnitStanding::Kind standing = UnitStanding::Kind::Normal,
                    bool answerOverdue = true);
// The same for a unit of `units` (the list it was scanned in): a unit that
// answers and shares its UID with another listed unit is SharedUid.
UnitNeed JudgeUnitOfList (const UnitRecord& unit, const std::vector<UnitRecord>& units, UpdateMode mode,
                          UnitStanding::Kind standing = UnitStanding::Kind::Normal, bool answerOverdue = true);
// "in use", "not allowed", "not answering", "waiting", "update", "up to date",
// "no image", "awaiting power-cycle", "interrupted", "shared UID": the words
// of a list.
const char* NeedName (UnitNeed need);

// What the list comes to.
struct ScanSummary
{
    std::string device;           // the device line
    std::string status;           // the status line; empty: hidden
    std::string waiting;          // who has not answered yet ("Waiting for ..."), unless `device` says it
    std::string silent;           // who has not answered for too long, as the status line says it
    std::vector<std::string> silentUnits;   // ...by UID
    bool buttonEnabled = false;
    bool buttonVisible = false;
    bool rescan = false;          // a unit is in use: look again on the next tick
    bool awaitAnswers = false;    // a unit has not answered: ask it again shortly
    bool retryService = false;    // the unit service could not be asked: ask again in a second
};

struct UnitListState
{
    const std::vector<UnitRecord>& units;
    UpdateMode mode = UpdateMode::Standard;
    bool fileReady = false;       // the file mode has a valid image to program
    std::string serviceProblem;   // why the scan could not ask for the units; empty when it could
    const UnitStandings* standings = nullptr;
    std::string oneUnit;          // the unit the file and factory-reset modes work on (UID), when several are listed
    // The units (UIDs) that have not answered for longer than a slow unit
    // may take; without it every unit that has not answered is one.
    const std::set<std::string>* overdue = nullptr;
    // Other words about units stand beside the summary (a failure, the
    // units a run left): a summary of one unit names it, so that it is never
    // taken for the unit those words speak of.
    bool nameUnits = false;
};

// "Waiting for VRX-A116-0002 to answer.", "Waiting for 3 units to answer."
std::string WaitingText (const std::vector<const UnitRecord*>& waiting);
// "VRX-A116-0002 does not answer.", "VRX-a and VRX-b do not answer.", "3 units do not answer."
std::string NotAnsweringText (const std::vector<const UnitRecord*>& silent);

// A unit has not answered for longer than a slow unit may take.
inline constexpr const char* notAnsweringText = "Error communicating, please power-cycle VRX units.";

ScanSummary SummariseUnits (const UnitListState& list);

// "0xA008 -> 0xA108" (with `arrow` between): the kind a unit of `deviceId`
// becomes in a run of `mode`; empty when it stays the kind it is.
std::string KindChange (uint16_t deviceId, UpdateMode mode, const std::string& arrow);

// The device line when the system refuses this program the units' driver.
inline constexpr const char* notAllowedText = "VRX Updater is not allowed to reach the VRX driver: the system refused to open it.";
// Why a unit of a run was left, then.
inline constexpr const char* notAllowedReason = "cannot be opened: VRX Updater is not allowed to reach the VRX driver";
