/*
 * Decides right before an erase whether a unit may still be written. Claim comes first and
 * reserves the unit in the journal; Judge follows once the unit is connected, reads it again and
 * compares it with the plan, the unit list and the journal's latest standing. Both Judge overloads
 * differ only in how they read the unit and share JudgeRead, so the same findings give the same
 * verdict. A default Result means Go.
 */
#include "Update/PreEraseCheck.h"

#include "Firmware/FirmwareVersion.h"

#include <cstdio>

namespace PreEraseCheck
{
namespace
{
// Builds a fresh Result, deriving the typed reason from the verdict so the two cannot disagree.
// Three verdicts share the reason Changed; the detail text tells them apart.
Result Left (Verdict verdict, UnitOutcome outcome, std::string detail)
{
    Result result;
    result.verdict = verdict;
    result.outcome = outcome;
    switch (verdict)
    {
        case Verdict::Go: break;
        case Verdict::TakenElsewhere: result.reason = LeftReason::TakenElsewhere; break;
        case Verdict::SharedUid: result.reason = LeftReason::SharedUid; break;
        case Verdict::Unread: result.reason = LeftReason::DidNotAnswer; break;
        case Verdict::UpdatedMeanwhile:
        case Verdict::ChangedMeanwhile:
        case Verdict::OtherIdentity: result.reason = LeftReason::Changed; break;
    }
    result.detail = std::move (detail);
    return result;
}

std::string DeviceIdText (uint16_t deviceId)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%04X", unsigned (deviceId));
    return text;
}

// The unit's own word first: a finalised image awaits whoever wrote it; an
// erase awaits only as a reset (a failed update leaves one too), which the
// journal says; without the unit's word the journal stands.
bool AwaitsPowerCycle (PendingRestart pending, const JournalStanding& journal)
{
    const bool journalAwaits = journal.kind == JournalStanding::Kind::AwaitingPowerCycle;
    switch (pending)
    {
        case PendingRestart::NewImage: return true;
        // An erased unit counts as awaiting only if the journal records a reset that awaits its
        // power-cycle; an erase the journal ties to an update, or does not know, gives false.
        case PendingRestart::Erased: return journalAwaits && journal.reset;
        case PendingRestart::Unknown: return journalAwaits;
        case PendingRestart::Nothing: break;
    }
    return false;
}

// "was updated meanwhile by another program; it awaits its power-cycle"
std::string UpdatedMeanwhileDetail (const JournalStanding& journal)
{
    // The journal can say what was done only while its latest standing is an awaiting one;
    // otherwise the plain "was updated" is used.
    const bool journalAwaits = journal.kind == JournalStanding::Kind::AwaitingPowerCycle;
    const std::string what = ! journalAwaits ? "was updated"
                           : journal.reset   ? "was reset"
                           : journal.file    ? "was given " + journal.installed
                                             : "was updated";
    return what + " meanwhile by another program; it awaits its power-cycle";
}
}

int UnitsAnsweringTo (const std::vector<UnitRecord>& listed, const std::string& uid)
{
    int units = 0;
    // The comparison adds 1 for a match and 0 otherwise, so the unit being asked about is counted
    // too: 1 means the UID is unique.
    for (const UnitRecord& unit : listed)
        units += uid == unit.uid;
    return units;
}

std::string SharedUidSentence (const std::string& uid, int units)
{
    const std::string count = units == 2 ? "Two" : std::to_string (units);
    return count + " units answer to " + uid + ": VRX Updater cannot tell their updates apart.";
}

Result Claim (UpdateJournal* journal, const std::string& uid, std::unique_ptr<UnitClaim>& claim)
{
    // Drops a claim the caller still held, so that the pointer is empty when there is no journal
    // or the claim is refused.
    claim.reset();
    if (journal == nullptr)
        return {};
    claim = journal->Claim (uid);
    if (claim == nullptr)
        return Left (Verdict::TakenElsewhere, UnitOutcome::NotReached, takenElsewhere);
    return {};
}

namespace
{
// The order of the tests matters. A failed read comes first because the record then proves
// nothing; identity comes next because version and pending restart mean something only for the
// planned unit. A planned device-id or version of 0 was never read, so it is not compared.
Result JudgeRead (const UnitRecord& seen, bool read, UpdateJournal* journal, const std::vector<UnitRecord>& listed,
                  const Planned& planned, bool reinstall)
{
    const JournalStanding latest = journal != nullptr ? journal->LatestStandingOf (planned.uid) : JournalStanding {};

    Result result;
    if (! read)
        result = Left (Verdict::Unread, UnitOutcome::NotReached, "did not answer");
    else if (planned.uid != seen.uid || (planned.deviceId != 0 && planned.deviceId != seen.deviceId))
        result = Left (Verdict::OtherIdentity, UnitOutcome::NotReached,
                       "now answers as " + std::string (seen.uid[0] != 0 ? seen.uid : "a unit without a UID")
                           + " (device-id " + DeviceIdText (seen.deviceId) + "): it is not the unit this run was planned for");
    else if (UnitsAnsweringTo (listed, planned.uid) > 1)
        result = Left (Verdict::SharedUid, UnitOutcome::NotReached, sharesUid);
    else
    {
        const bool awaitsNow = AwaitsPowerCycle (seen.pendingRestart, latest);
        result.awaiting = awaitsNow || planned.knownAwaiting;
        // Stops only for a power-cycle that is news to the plan. With a reinstall, or when the
        // plan knew of it, control goes on to the version test, which can still stop the unit:
        // planned for one version and now running another, it ends as ChangedMeanwhile.
        if (awaitsNow && ! planned.knownAwaiting && ! reinstall)
            result = Left (Verdict::UpdatedMeanwhile, UnitOutcome::AwaitingPowerCycle, UpdatedMeanwhileDetail (latest));
        else if (planned.version != 0 && seen.firmwareVersion != planned.version)
            result = Left (Verdict::ChangedMeanwhile, UnitOutcome::NotReached,
                           "was changed meanwhile by another program: it runs " + FirmwareVersion::Text (seen.firmwareVersion)
                               + ", not " + FirmwareVersion::Text (planned.version));
    }
    // Set after the tests because Left returns a new Result that replaces the earlier one; this
    // way each verdict carries the record read and the journal's standing.
    result.seen = seen;
    result.journal = latest;
    return result;
}
}

Result Judge (Halvo_VRX_UpdateClientLibrary& client, UpdateJournal* journal, const std::vector<UnitRecord>& listed,
              const Planned& planned, bool reinstall)
{
    UnitRecord seen;
    // Anything but Ok counts as unread, and JudgeRead then leaves the unit alone.
    const bool read = client.ReadConnectedUnit (seen) == ClientStatus::Ok;
    return JudgeRead (seen, read, journal, listed, planned, reinstall);
}

Result Judge (UnitConnection& unit, UpdateJournal* journal, const std::vector<UnitRecord>& listed,
              const Planned& planned, bool reinstall)
{
    UnitRecord seen;
    const bool read = unit.ReadConnectedUnit (seen) == ClientStatus::Ok;
    return JudgeRead (seen, read, journal, listed, planned, reinstall);
}
}
