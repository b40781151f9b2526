/*
 * Holds in memory, for each unit's uid, where its last update stands, and keeps that map in step
 * with the history file. A background read fills the map once, and Loaded() hands its result over
 * before the map is used. Started, Settled and Checked first append a line and then change the map
 * to what that line means, so a line that could not be written still counts here. Reread rebuilds
 * the map from the disk, which brings in lines appended by others. No lock guards the map, so
 * calls on one journal must not overlap.
 */
#include "History/HistoryJournal.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"
#include "History/ImageFileFields.h"
#include "History/UnitLockFile.h"
#include "History/UpdateRecords.h"

#include <algorithm>
#include <sys/stat.h>

HistoryJournal::HistoryJournal (HistoryLog history, std::string from, Trouble onTrouble)
    : log (std::move (history)), source (std::move (from)), trouble (std::move (onTrouble))
{
    // Stamped before it is read: a line appended meanwhile is read again.
    lastRead = StampNow();
    // The task gets its own copy of the file and makes its own HistoryLog, so it touches no member
    // while the constructor and later calls go on.
    reading = std::async (std::launch::async, [file = log.File()] {
        HistoryLog::Contents contents = HistoryLog (file).Read();
        return Read { JournalStandings (contents.entries), std::move (contents.warnings) };
    });
}

HistoryJournal::~HistoryJournal()
{
    Loaded();
}

// get() leaves the future invalid, so after the first call the valid() test returns at once. The
// members it fills are mutable because const questions such as StandingOf may be the first to
// wait.
void HistoryJournal::Loaded() const
{
    if (! reading.valid())
        return;
    Read read = reading.get();
    standing = std::move (read.standing);
    warnings = std::move (read.warnings);
}

const std::vector<std::string>& HistoryJournal::ReadWarnings() const
{
    Loaded();
    return warnings;
}

void HistoryJournal::Write (const juce::var& line, const std::string& uid)
{
    std::string error;
    if (log.Append ({ line }, error))
        return;
    // The uid stays in this set for the life of the journal, even when later lines for it are
    // written: from here on Reread trusts the map over the disk for this unit.
    unwritten.insert (uid);
    if (trouble)
        trouble (error);
}

HistoryJournal::Stamp HistoryJournal::StampNow() const
{
    struct stat about {};
    // A file that cannot be examined gives the default stamp. Two such stamps are equal, so a
    // history that is still absent counts as unchanged.
    if (::stat (log.File().getFullPathName().toRawUTF8(), &about) != 0)
        return {};
#if defined(__APPLE__)
    // One count of nanoseconds: 2 s and 5 ns become 2000000005.
    const int64_t modified = int64_t (about.st_mtimespec.tv_sec) * 1000000000 + about.st_mtimespec.tv_nsec;
#else
    const int64_t modified = int64_t (about.st_mtim.tv_sec) * 1000000000 + about.st_mtim.tv_nsec;
#endif
    return { true, uint64_t (about.st_dev), uint64_t (about.st_ino), uint64_t (about.st_size), modified };
}

bool HistoryJournal::Reread()
{
    Loaded();
    // Taken before the read, as in the constructor: a line appended in between leaves lastRead
    // older than the file, and the next RereadIfChanged reads again. When the read fails below,
    // lastRead is left alone, so a later check tries again.
    const Stamp stamp = StampNow();
    HistoryLog::Contents contents = log.Read();
    // Unreadable now (refused, gone with its folder): what was read stands.
    if (stamp.exists && contents.entries.empty() && ! contents.warnings.empty())
        return false;
    std::map<std::string, JournalStanding> fresh = JournalStandings (contents.entries);
    // The disk lacks the latest line of these units. If Checked has dropped a standing but its
    // line was refused, the file may still say the unit awaits its power-cycle; erasing it from
    // the fresh map keeps that from coming back.
    for (const std::string& uid : unwritten)
    {
        if (const auto known = standing.find (uid); known != standing.end())
            fresh[uid] = known->second;
        else
            fresh.erase (uid);
    }
    // Times are not compared: the disk keeps them to the millisecond, and
    // this program's own lines must read back as what it knows already.
    const auto same = [] (const auto& a, const auto& b) {
        return a.first == b.first && a.second.kind == b.second.kind && a.second.reset == b.second.reset
               && a.second.file == b.second.file && a.second.installed == b.second.installed;
    };
    // Both maps are ordered by uid, so comparing them pair by pair is enough, and differing
    // lengths count as a change. The fresh map is taken over either way; the result only tells the
    // caller whether something it compares has moved.
    const bool changed = ! std::equal (standing.begin(), standing.end(), fresh.begin(), fresh.end(), same);
    standing = std::move (fresh);
    lastRead = stamp;
    return changed;
}

bool HistoryJournal::RereadIfChanged()
{
    Loaded();
    // Write does not renew lastRead, so this program's own appends also lead to a reread here.
    // That normally returns false, since those lines say what the map already holds.
    if (StampNow() == lastRead)
        return false;
    return Reread();
}

JournalStanding HistoryJournal::LatestStandingOf (const std::string& uid)
{
    // Reads without looking at the stamp. The result is not needed: if the read failed, the
    // standing known before is still the answer.
    Reread();
    return StandingOf (uid);
}

namespace
{
// Where no lock can be made, nothing is held: the update goes on.
class NothingHeld final : public UnitClaim
{
};
}

// Null means one thing only, that the unit is claimed elsewhere. A lock that cannot be made gives
// a claim object that holds nothing, so a caller can tell the two apart.
std::unique_ptr<UnitClaim> HistoryJournal::Claim (const std::string& uid)
{
    std::unique_ptr<UnitClaim> claim;
    switch (UnitLockFile::Take (log.File().getParentDirectory().getFullPathName().toStdString(), uid, claim))
    {
        case UnitLockFile::Taken::Here: return claim;
        case UnitLockFile::Taken::Elsewhere: return nullptr;
        case UnitLockFile::Taken::Unlockable: break;
    }
    return std::make_unique<NothingHeld>();
}

void HistoryJournal::Started (const RunPlan& plan, const PlannedUnit& unit, const ImageToInstall& image)
{
    // Must come before the map is changed: the background result replaces the whole map when it is
    // taken over, and would wipe out the standing set below.
    Loaded();
    const auto now = std::chrono::system_clock::now();
    auto* line = new juce::DynamicObject();
    line->setProperty ("event", "started");
    line->setProperty ("time", juce::String (JournalTimeText (now)));
    line->setProperty ("source", juce::String (source));
    line->setProperty ("mode", ModeName (plan.mode));
    line->setProperty ("uid", juce::String (unit.uid));
    line->setProperty ("deviceId", HexWord (unit.deviceId, 4));
    line->setProperty ("versionBefore", juce::String (FirmwareVersion::Text (unit.versionBefore)));
    line->setProperty ("versionBeforeWord", HexWord (unit.versionBefore, 8));
    line->setProperty ("imageToInstall", juce::String (image.name));
    // The kind it is to become, when the run makes it another (the TB3 upgrade).
    if (const uint16_t after = DeviceIdAfter (unit.deviceId, plan.mode); after != unit.deviceId)
        line->setProperty ("deviceIdAfter", HexWord (after, 4));
    // A version word of 0 leaves the field out of the line, while the standing below still carries
    // the 0 as its expected version.
    if (image.versionWord != 0)
        line->setProperty ("imageVersionWord", HexWord (image.versionWord, 8));
    if (const juce::var file = ImageFileOf (image); ! file.isVoid())
        line->setProperty ("file", file);
    Write (juce::var (line), unit.uid);

    // Until it is settled, the update is what a crash would leave.
    JournalStanding started;
    started.kind = JournalStanding::Kind::Interrupted;
    started.reset = plan.mode == UpdateMode::FactoryReset;
    started.file = plan.mode == UpdateMode::File;
    started.expectedVersion = image.versionWord;
    started.installed = image.name;
    started.time = now;
    standing[unit.uid] = started;
}

void HistoryJournal::Settled (const RunPlan& plan, const PlannedUnit& unit)
{
    Loaded();
    Write (HistoryEntryOf (plan, unit, source), unit.uid);
    const auto found = standing.find (unit.uid);
    // Only an interrupted standing counts as a start. A unit that fails without one keeps what it
    // had, such as an earlier update still awaiting its power-cycle.
    const bool wasStarted = found != standing.end() && found->second.kind == JournalStanding::Kind::Interrupted;
    if (unit.outcome == UnitOutcome::Updated || unit.outcome == UnitOutcome::Reset)
    {
        // Copying the started standing carries over the image name, expected version and time for
        // the check after the power-cycle. Without a start, only the kind and the reset flag are
        // set.
        JournalStanding awaiting = wasStarted ? found->second : JournalStanding {};
        awaiting.kind = JournalStanding::Kind::AwaitingPowerCycle;
        awaiting.reset = unit.outcome == UnitOutcome::Reset;
        standing[unit.uid] = awaiting;
    }
    else if (wasStarted)
    {
        // Ended otherwise (failed): nothing awaits; what the unit holds now
        // is for the session and the unit itself to say.
        standing.erase (found);
    }
}

void HistoryJournal::Checked (const std::string& uid, bool took, uint32_t versionSeen)
{
    Loaded();
    auto* line = new juce::DynamicObject();
    line->setProperty ("event", "checked");
    line->setProperty ("time", juce::String (JournalTimeText (std::chrono::system_clock::now())));
    line->setProperty ("source", juce::String (source));
    line->setProperty ("uid", juce::String (uid));
    line->setProperty ("outcome", took ? RecordState::verified : RecordState::didNotTake);
    line->setProperty ("versionSeen", juce::String (FirmwareVersion::Text (versionSeen)));
    line->setProperty ("versionSeenWord", HexWord (versionSeen, 8));
    Write (juce::var (line), uid);
    // Whether the update took or not, the question is closed: StandingOf now gives the default
    // standing for this unit.
    standing.erase (uid);
}

JournalStanding HistoryJournal::StandingOf (const std::string& uid) const
{
    Loaded();
    const auto found = standing.find (uid);
    return found != standing.end() ? found->second : JournalStanding {};
}
