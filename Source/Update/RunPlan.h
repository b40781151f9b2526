#pragma once

// The units a run set out to work on, fixed when it starts, and how each
// ended. Rescans during the run change the client's unit list, never the
// plan: a unit that arrives is not touched by the run, and a unit of the plan
// that has gone is "not reached" when its turn comes.

#include "Firmware/UpdateMode.h"
#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/ScanSummary.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class UnitOutcome
{
    Pending,      // its turn has not come (or the run stopped before it)
    Updated,      // erased, programmed and finalised: a power-cycle brings up the new firmware
    Reset,        // erased to factory default
    UpToDate,     // examined: it needs nothing
    NoImage,      // examined: no image in this program fits it
    Failed,       // its update failed; `detail` says how
    NotReached,   // gone, held by another application or not answering when its turn came
    AwaitingPowerCycle   // examined: it was updated before and awaits its power-cycle, so it was left
};

// "updated", "up to date", "no image"...: one word or two for scripts and lists.
const char* OutcomeName (UnitOutcome outcome);

// What a run does to a unit of its plan.
enum class PlannedWork
{
    Leave,         // nothing: `reason` says why
    Update,        // erase, program the embedded image that fits it, finalise
    UpgradeTb3,    // the same with the image of the 0xA1xx kind it becomes (an 0xA0xx unit in the TB3 upgrade)
    ProgramFile,   // erase, program the chosen file, finalise
    Reset          // erase only, to factory default
};

// Why a unit is left, by the plan or at its turn, or was not updated.
enum class LeftReason
{
    None,                 // it is not left (or it failed: its `detail` says how)
    UpToDate,             // it needs nothing
    AwaitingPowerCycle,   // it was updated and awaits its power-cycle
    NoImage,              // no image in this program fits it
    NoValidFile,          // the file mode has no valid file
    FileRefused,          // the chosen file does not fit it; `detail` says why
    InUse,                // another application holds it
    TakenElsewhere,       // another program is updating it
    NotAllowed,           // the system does not let this program open the driver
    Refused,              // the driver refused to open it for no known reason; `detail` has its words and code
    DidNotAnswer,         // it did not answer
    NotAnsweredYet,       // it had not answered yet when its turn came
    NotFound,             // it was gone when its turn came
    SharedUid,            // another attached unit answers to its UID
    Changed               // it is not what the plan saw, or another program updated it; `detail` says how
};

// The words for a reason, as a run's `error`, the status line and the dry
// run say them ("is in use by another application"); empty for the reasons
// whose words come with the unit (`detail`) and for None.
const char* ReasonWords (LeftReason reason);

// The reason for what a unit of a list needs, when it is left for it.
LeftReason ReasonOf (UnitNeed need);

// The one rule of what a run does to a unit of `units` in `mode`, for the
// plan, the dry run and the unit's turn alike: the unit's need, the work,
// and the embedded image the work programs (null for a file, a reset or
// when nothing fits). A reinstall writes a unit that awaits its power-cycle.
// The file mode's check of the file against the unit is the engine's
// (UpdateEngine::CheckFileForUnit).
struct UnitJudgement
{
    UnitNeed need = UnitNeed::UpToDate;
    PlannedWork work = PlannedWork::Leave;
    LeftReason reason = LeftReason::None;
    const char* image = nullptr;
};
UnitJudgement JudgeForRun (const UnitRecord& unit, const std::vector<UnitRecord>& units, UpdateMode mode,
                           UnitStanding::Kind standing, bool answerOverdue, bool reinstall);

struct PlannedUnit
{
    io_service_t service = 0;        // held (retained) by the plan for the run
    std::string uid;                 // "device UID"
    uint16_t deviceId = 0;           // as listed when the run started
    uint32_t versionBefore = 0;      // read when its turn came; as listed until then
    uint32_t plannedVersion = 0;     // as listed when the run started; 0 when not read then
    // What the plan made of it from the scan before the run.
    UnitNeed need = UnitNeed::UpToDate;
    PlannedWork work = PlannedWork::Leave;
    const char* image = nullptr;     // the embedded image the work programs, when it is one
    UnitOutcome outcome = UnitOutcome::Pending;
    LeftReason reason = LeftReason::None;   // why it was left, typed
    std::string detail;              // the error of a failed unit; why one was not reached, in words
    std::chrono::steady_clock::duration took { 0 };   // from its turn to its outcome
    std::chrono::system_clock::time_point ended;       // when its outcome was settled, for the history
};

class RunPlan final
{
public:
    RunPlan() = default;
    ~RunPlan();
    RunPlan (const RunPlan&) = delete;
    RunPlan& operator= (const RunPlan&) = delete;
    RunPlan (RunPlan&&) noexcept;
    RunPlan& operator= (RunPlan&&) noexcept;

    // A copy of the plan that holds none of its handles (each unit's
    // `service` is 0): what a run came to, for another thread to read.
    RunPlan Record() const;

    // Every unit of `units`, in order, or only the first when `firstOnly`.
    static RunPlan Of (const std::vector<UnitRecord>& units, bool firstOnly);

    // What the run does, and the name of the file it programs in the file mode.
    UpdateMode mode = UpdateMode::Standard;
    std::string fileName;

    std::vector<PlannedUnit>& Units() { return units; }
    const std::vector<PlannedUnit>& Units() const { return units; }
    size_t Size() const { return units.size(); }

    int Count (UnitOutcome outcome) const;

    // Where a planned unit is in the current list: the same service if it is
    // still listed, else a listed unit with the same UID (a unit pulled and
    // plugged back in). Null when it is not listed.
    static const UnitRecord* FindListed (const PlannedUnit& unit, const std::vector<UnitRecord>& list);

    // One line on the units that were not updated and why ("VRX-a116 is in
    // use by another application."); empty when every examined unit is
    // updated, reset or up to date. Failures are worded where they happen.
    // With `listedNow`, a unit whose reason that list proves wrong (one held
    // by another application that is free now) is left out.
    std::string ProblemLine (const std::vector<UnitRecord>* listedNow = nullptr) const;


private:
    void Release();
    std::vector<PlannedUnit> units;
};
