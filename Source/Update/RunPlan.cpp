/*
 * Turns the judgement of each listed unit into planned work, keeps the plan's driver handles, and
 * words what became of the units. JudgeForRun passes a unit through JudgeUnitOfList and ReasonOf,
 * then picks the work and the image. RunPlan::Of fills a plan from a unit list and retains each
 * service; Release gives those references back, from the destructor and before a move assignment.
 * ProblemLine works from the outcome, reason and detail stored in the units, and can check them
 * against a newer list through FindListed.
 */
#include "Update/RunPlan.h"

#include "Firmware/FirmwareCatalogue.h"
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

const char* ReasonWords (LeftReason reason)
{
    switch (reason)
    {
        case LeftReason::NoImage: return "no firmware in this program fits it";
        // A whole sentence with its full stop, unlike "was not found" and its like, which follow a
        // unit's UID: a caller cannot join them all to a UID alike.
        case LeftReason::NoValidFile: return "No valid firmware file is loaded.";
        case LeftReason::InUse: return "is in use by another application";
        case LeftReason::TakenElsewhere: return PreEraseCheck::takenElsewhere;
        case LeftReason::NotAllowed: return notAllowedReason;
        case LeftReason::DidNotAnswer: return "did not answer";
        case LeftReason::NotAnsweredYet: return "had not answered yet";
        case LeftReason::NotFound: return "was not found";
        case LeftReason::SharedUid: return PreEraseCheck::sharesUid;
        // With these cases listed and no default, a compiler that checks enum switches can point
        // out a new reason that has no words yet.
        case LeftReason::None:
        case LeftReason::UpToDate:
        case LeftReason::AwaitingPowerCycle:
        case LeftReason::FileRefused:
        case LeftReason::Refused:
        case LeftReason::Changed: break;
    }
    return "";
}

LeftReason ReasonOf (UnitNeed need)
{
    switch (need)
    {
        case UnitNeed::InUse: return LeftReason::InUse;
        case UnitNeed::NotAllowed: return LeftReason::NotAllowed;
        case UnitNeed::NotAnswering: return LeftReason::DidNotAnswer;
        case UnitNeed::Waiting: return LeftReason::NotAnsweredYet;
        case UnitNeed::UpToDate: return LeftReason::UpToDate;
        case UnitNeed::NoImage: return LeftReason::NoImage;
        case UnitNeed::AwaitingPowerCycle: return LeftReason::AwaitingPowerCycle;
        case UnitNeed::SharedUid: return LeftReason::SharedUid;
        // These two needs are worked on, not left, so they give no reason; JudgeForRun tests for
        // the same pair.
        case UnitNeed::Update:
        case UnitNeed::Interrupted: break;
    }
    return LeftReason::None;
}

// In the file and factory-reset modes `reinstall` changes nothing, since JudgeUnit settles them
// before it looks at the standing.
UnitJudgement JudgeForRun (const UnitRecord& unit, const std::vector<UnitRecord>& units, UpdateMode mode,
                           UnitStanding::Kind standing, bool answerOverdue, bool reinstall)
{
    // A reinstall gives a unit awaiting its power-cycle the firmware again,
    // whatever version it reports.
    if (reinstall && standing == UnitStanding::Kind::AwaitingPowerCycle)
        standing = UnitStanding::Kind::WithoutFirmware;
    UnitJudgement judged;
    judged.need = JudgeUnitOfList (unit, units, mode, standing, answerOverdue);
    judged.reason = ReasonOf (judged.need);
    // A unit that is left goes back with its reason set, the work still Leave and the image null.
    if (judged.need != UnitNeed::Update && judged.need != UnitNeed::Interrupted)
        return judged;
    switch (mode)
    {
        case UpdateMode::File: judged.work = PlannedWork::ProgramFile; break;
        case UpdateMode::FactoryReset: judged.work = PlannedWork::Reset; break;
        case UpdateMode::Standard:
        case UpdateMode::Tb3Upgrade:
            // The mask keeps the third hex digit from the right: 0xA012 gives 0 and is upgraded,
            // 0xA112 gives 0x0100 and gets a plain update even in the TB3 upgrade.
            judged.work = mode == UpdateMode::Tb3Upgrade && (unit.deviceId & 0x0F00) == 0 ? PlannedWork::UpgradeTb3
                                                                                           : PlannedWork::Update;
            // JudgeUnit made this choice with the same arguments and turned a null result into
            // NoImage, which has returned above.
            judged.image = ChooseEmbeddedImage (unit.deviceId, unit.hardwareRevision, mode);
            break;
    }
    return judged;
}

RunPlan::~RunPlan()
{
    Release();
}

// The exchange leaves `other` with no units, so its destructor releases nothing and each retained
// handle has one owner.
RunPlan::RunPlan (RunPlan&& other) noexcept
    : mode (other.mode), fileName (std::move (other.fileName)), units (std::exchange (other.units, {}))
{
}

RunPlan& RunPlan::operator= (RunPlan&& other) noexcept
{
    // Without this test a self-move would release the handles and clear the very units it should
    // keep.
    if (this != &other)
    {
        // Must come before `units` is overwritten, or the references held so far would leak.
        Release();
        mode = other.mode;
        fileName = std::move (other.fileName);
        units = std::exchange (other.units, {});
    }
    return *this;
}

void RunPlan::Release()
{
    // A service of 0 means that no reference is held, as in the plans Record makes.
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
    // The vector copy duplicated the handles without retaining them. Left in place, they would be
    // released by the record as well as by this plan.
    for (PlannedUnit& unit : record.units)
        unit.service = 0;
    return record;
}

// Fills in identity and versions only: the mode, the file name and each unit's need and work keep
// their defaults here.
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
        // 0 unless the unit had answered, while versionBefore takes the listed value whatever the
        // status.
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

// The result points into `list` and holds only while that vector is unchanged. The whole list is
// searched by service first, so the same device wins over an earlier record with the same UID.
const UnitRecord* RunPlan::FindListed (const PlannedUnit& unit, const std::vector<UnitRecord>& list)
{
    for (const UnitRecord& record : list)
        if (IOObjectIsEqualTo (record.service, unit.service))
            return &record;
    // An empty UID would match any record whose UID is empty too.
    if (unit.uid.empty())
        return nullptr;
    for (const UnitRecord& record : list)
        if (unit.uid == record.uid)
            return &record;
    return nullptr;
}

namespace
{
// The unit's reason for not being reached no longer holds by the list: it
// was held by another application, and is listed free. What happened at its
// turn ("was not found", "did not answer") stays true whatever comes after.
bool ProvedWrong (const PlannedUnit& unit, const std::vector<UnitRecord>& list)
{
    if (unit.outcome != UnitOutcome::NotReached || unit.reason != LeftReason::InUse)
        return false;
    const UnitRecord* listed = RunPlan::FindListed (unit, list);
    // A unit no longer listed is not proved free, so its reason stands.
    return listed != nullptr && listed->status != ClientStatus::InUse;
}
}

std::string RunPlan::ProblemLine (const std::vector<UnitRecord>* listedNow) const
{
    // Units left because another program updated them meanwhile are said too:
    // the user pressed UPDATE for them.
    std::vector<const PlannedUnit*> problems;
    std::string shared;   // one sentence per UID that several units of the plan answer to
    for (const PlannedUnit& unit : units)
    {
        if (listedNow != nullptr && ProvedWrong (unit, *listedNow))
            continue;
        if (unit.outcome == UnitOutcome::NotReached && unit.reason == LeftReason::SharedUid)
        {
            // Two units under one UID both count 2 and build the same sentence; the search below
            // then drops the second.
            int sharing = 0;
            for (const PlannedUnit& other : units)
                sharing += other.uid == unit.uid && other.reason == LeftReason::SharedUid;
            if (const std::string sentence = PreEraseCheck::SharedUidSentence (unit.uid, sharing);
                shared.find (sentence) == std::string::npos)
                shared += (shared.empty() ? "" : " ") + sentence;
        }
        else if (unit.outcome == UnitOutcome::NoImage || unit.outcome == UnitOutcome::NotReached
                 || (unit.outcome == UnitOutcome::AwaitingPowerCycle && ! unit.detail.empty()))
            problems.push_back (&unit);
    }
    // Puts the shared-UID sentences after the line, with a space only when both have text.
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
        // The detail is a predicate here: "VRX-a116" and "was not found" give "VRX-a116 was not
        // found."
        return withShared (unit.uid + " " + unit.detail + ".");
    }

    // Each with its own reason: what to do differs from one to the next.
    std::string reasons;
    // Two units give, for example, "2 units not updated: A has no firmware in this program; B was
    // not found."
    for (const PlannedUnit* unit : problems)
        reasons += (reasons.empty() ? "" : "; ") + unit->uid + " "
                 + (unit->outcome == UnitOutcome::NoImage ? "has no firmware in this program" : unit->detail);
    return withShared (std::to_string (problems.size()) + " units not updated: " + reasons + ".");
}
