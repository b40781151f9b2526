#include "History/HistoryJournal.h"

#include "Firmware/FirmwareVersion.h"
#include "History/Sha256.h"
#include "History/UpdateRecords.h"


HistoryJournal::HistoryJournal (HistoryLog history, std::string from, Trouble onTrouble)
    : log (std::move (history)), source (std::move (from)), trouble (std::move (onTrouble))
{
    reading = std::async (std::launch::async, [file = log.File()] {
        HistoryLog::Contents contents = HistoryLog (file).Read();
        return Read { JournalStandings (contents.entries), std::move (contents.warnings) };
    });
}

HistoryJournal::~HistoryJournal()
{
    Loaded();
}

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

void HistoryJournal::Write (const juce::var& line)
{
    std::string error;
    if (! log.Append ({ line }, error) && trouble)
        trouble (error);
}

void HistoryJournal::Started (const RunPlan& plan, const PlannedUnit& unit, const ImageToInstall& image)
{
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
    if (image.versionWord != 0)
        line->setProperty ("imageVersionWord", HexWord (image.versionWord, 8));
    if (! image.filePath.empty())
    {
        auto* file = new juce::DynamicObject();
        file->setProperty ("name", juce::String (image.name));
        if (const auto digest = DigestOfFile (image.filePath))
        {
            file->setProperty ("bytes", juce::int64 (digest->bytes));
            file->setProperty ("sha256", juce::String (digest->sha256));
        }
        if (! image.keyId.empty())
        {
            file->setProperty ("imageSha256", juce::String (image.imageSha256));
            file->setProperty ("keyId", juce::String (image.keyId));
        }
        line->setProperty ("file", juce::var (file));
    }
    Write (juce::var (line));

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
    Write (HistoryEntryOf (plan, unit, source));
    const auto found = standing.find (unit.uid);
    const bool wasStarted = found != standing.end() && found->second.kind == JournalStanding::Kind::Interrupted;
    if (unit.outcome == UnitOutcome::Updated || unit.outcome == UnitOutcome::Reset)
    {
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
    Write (juce::var (line));
    standing.erase (uid);
}

JournalStanding HistoryJournal::StandingOf (const std::string& uid) const
{
    Loaded();
    const auto found = standing.find (uid);
    return found != standing.end() ? found->second : JournalStanding {};
}
