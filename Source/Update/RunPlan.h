#pragma once

// The units a run set out to work on, fixed when it starts, and how each
// ended. Rescans during the run change the client's unit list, never the
// plan: a unit that arrives is not touched by the run, and a unit of the plan
// that has gone is "not reached" when its turn comes.

#include "Firmware/UpdateMode.h"
#include "UnitAccess/UpdateClientLibrary.h"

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

struct PlannedUnit
{
    io_service_t service = 0;        // held (retained) by the plan for the run
    std::string uid;                 // "device UID"
    uint16_t deviceId = 0;           // as listed when the run started
    uint32_t versionBefore = 0;      // read when its turn came; as listed until then
    uint32_t plannedVersion = 0;     // as listed when the run started; 0 when not read then
    UnitOutcome outcome = UnitOutcome::Pending;
    std::string detail;              // the error of a failed unit; why one was not reached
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
    std::string ProblemLine() const;

private:
    void Release();
    std::vector<PlannedUnit> units;
};
