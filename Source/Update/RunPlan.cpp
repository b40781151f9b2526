#include "Update/RunPlan.h"

#include "Update/PreEraseCheck.h"

#include <cstdio>
#include <utility>

const char* OutcomeName (UnitOutcome outcome)
{
    switch (outcome)
    {
        case UnitOutcome::Pending: return "pending";
        case UnitOutcome::Updated: return "updated";
        case UnitOutcome::Reset: return "reset";
        case UnitOutcome::UpToDate: return "up to date";
        case UnitOutcome::NoImage: return "no image";
        case UnitOutcome::Failed: return "failed";
        case UnitOutcome::NotReached: return "not reached";
        case UnitOutcome::AwaitingPowerCycle: return "awaiting power-cycle";
    }
    return "unknown";
}

RunPlan::~RunPlan()
{
    Release();
}

RunPlan::RunPlan (RunPlan&& other) noexcept
    : mode (other.mode), fileName (std::move (other.fileName)), units (std::exchange (other.units, {}))
{
}

RunPlan& RunPlan::operator= (RunPlan&& other) noexcept
{
    if (this != &other)
    {
        Release();
        mode = other.mode;
        fileName = std::move (other.fileName);
        units = std::exchange (other.units, {});
    }
    return *this;
}

void RunPlan::Release()
{
    for (const PlannedUnit& unit : units)
        if (unit.service != 0)
            IOObjectRelease (unit.service);
    units.clear();
}

RunPlan RunPlan::Record() const
{
    RunPlan record;
    record.mode = mode;
    record.fileName = fileName;
    record.units = units;
    for (PlannedUnit& unit : record.units)
        unit.service = 0;
    return record;
}

RunPlan RunPlan::Of (const std::vector<UnitRecord>& list, bool firstOnly)
{
    RunPlan plan;
    for (const UnitRecord& record : list)
    {
        PlannedUnit unit;
        // The plan's own reference: the handle stays the same across the
        // rescans of the run, so the unit is recognised for as long as it stays.
        IOObjectRetain (record.service);
        unit.service = record.service;
        unit.uid = record.uid;
        unit.deviceId = record.deviceId;
        unit.versionBefore = record.firmwareVersion;
        unit.plannedVersion = record.status == ClientStatus::Ok ? record.firmwareVersion : 0;
        plan.units.push_back (std::move (unit));
        if (firstOnly)
            break;
    }
    return plan;
}

int RunPlan::Count (UnitOutcome outcome) const
{
    int count = 0;
    for (const PlannedUnit& unit : units)
        count += unit.outcome == outcome;
    return count;
}

const UnitRecord* RunPlan::FindListed (const PlannedUnit& unit, const std::vector<UnitRecord>& list)
{
    for (const UnitRecord& record : list)
        if (IOObjectIsEqualTo (record.service, unit.service))
            return &record;
    if (unit.uid.empty())
        return nullptr;
    for (const UnitRecord& record : list)
        if (unit.uid == record.uid)
            return &record;
    return nullptr;
}

std::string RunPlan::ProblemLine() const
{
    // Units left because another program updated them meanwhile are said too:
    // the user pressed UPDATE for them.
    std::vector<const PlannedUnit*> problems;
    std::string shared;   // one sentence per UID that several units of the plan answer to
    for (const PlannedUnit& unit : units)
    {
        if (unit.outcome == UnitOutcome::NotReached && unit.detail == PreEraseCheck::sharesUid)
        {
            int sharing = 0;
            for (const PlannedUnit& other : units)
                sharing += other.uid == unit.uid && other.detail == PreEraseCheck::sharesUid;
            if (const std::string sentence = PreEraseCheck::SharedUidSentence (unit.uid, sharing);
                shared.find (sentence) == std::string::npos)
                shared += (shared.empty() ? "" : " ") + sentence;
        }
        else if (unit.outcome == UnitOutcome::NoImage || unit.outcome == UnitOutcome::NotReached
                 || (unit.outcome == UnitOutcome::AwaitingPowerCycle && ! unit.detail.empty()))
            problems.push_back (&unit);
    }
    const auto withShared = [&shared] (const std::string& line) {
        return shared.empty() ? line : line.empty() ? shared : line + " " + shared;
    };
    if (problems.empty())
        return withShared ({});

    if (problems.size() == 1)
    {
        const PlannedUnit& unit = *problems.front();
        // A file refused for the unit says why in a sentence of its own.
        if (unit.outcome == UnitOutcome::NoImage && mode == UpdateMode::File && ! unit.detail.empty())
            return unit.detail.back() == '.' ? unit.detail : unit.detail + ".";
        if (unit.outcome == UnitOutcome::NoImage)
            return withShared ("No firmware in this program fits " + unit.uid + ".");
        return withShared (unit.uid + " " + unit.detail + ".");
    }

    // Each with its own reason: what to do differs from one to the next.
    std::string reasons;
    for (const PlannedUnit* unit : problems)
        reasons += (reasons.empty() ? "" : "; ") + unit->uid + " "
                 + (unit->outcome == UnitOutcome::NoImage ? "has no firmware in this program" : unit->detail);
    return withShared (std::to_string (problems.size()) + " units not updated: " + reasons + ".");
}
