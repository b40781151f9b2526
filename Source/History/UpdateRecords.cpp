#include "History/UpdateRecords.h"

#include "Firmware/FirmwareVersion.h"

#include <cstdio>
#include <ctime>

namespace
{
// The names the fold reads and writes, made once: a juce::Identifier made
// from text looks it up in a pool shared by the whole program, and a journal
// at its bound has thousands of lines.
struct Names
{
    const juce::Identifier event { "event" };
    const juce::Identifier uid { "uid" };
    const juce::Identifier outcome { "outcome" };
    const juce::Identifier state { "state" };
    const juce::Identifier checked { "checked" };
    const juce::Identifier versionSeen { "versionSeen" };
    const juce::Identifier time { "time" };
    const juce::Identifier started { "started" };
    const juce::Identifier imageInstalled { "imageInstalled" };
    const juce::Identifier error { "error" };
    const juce::Identifier seconds { "seconds" };
    const juce::Identifier imageToInstall { "imageToInstall" };
    const juce::Identifier mode { "mode" };
    const juce::Identifier imageVersionWord { "imageVersionWord" };
};

const Names& Name()
{
    static const Names names;
    return names;
}

bool IsEvent (const juce::var& line, const char* event)
{
    return line[Name().event].toString() == event;
}

bool IsDigit (char c)
{
    return c >= '0' && c <= '9';
}

uint32_t WordOf (const juce::var& text)
{
    return uint32_t (text.toString().getHexValue64());
}

// What the last update of a unit (its started line, its ended line, either
// of them alone) left: the unit's standing.
JournalStanding StandingOf (const juce::var* started, const juce::var* ended)
{
    const juce::var& first = started != nullptr ? *started : *ended;
    JournalStanding standing;
    standing.time = JournalTime (first[Name().time].toString()).value_or (std::chrono::system_clock::time_point {});
    standing.installed = (started != nullptr ? (*started)[Name().imageToInstall] : (*ended)[Name().imageInstalled])
                             .toString()
                             .toStdString();
    standing.reset = first[Name().mode].toString() == "factory-reset";
    standing.file = first[Name().mode].toString() == "file";
    if (ended == nullptr)
    {
        standing.kind = JournalStanding::Kind::Interrupted;
        return standing;
    }
    const juce::String outcome = (*ended)[Name().outcome].toString();
    if (outcome != "updated" && outcome != "reset")
        return {};
    standing.kind = JournalStanding::Kind::AwaitingPowerCycle;
    if (started != nullptr && started->hasProperty (Name().imageVersionWord))
        standing.expectedVersion = WordOf ((*started)[Name().imageVersionWord]);
    else if (standing.installed == FirmwareVersion::carriedText)   // a line written before started lines were
        standing.expectedVersion = FirmwareVersion::carried;
    return standing;
}

}

UpdateRecords FoldJournal (const std::vector<juce::var>& lines)
{
    UpdateRecords folded;
    std::map<std::string, size_t> open;       // by UID: a started update not yet ended
    std::map<std::string, std::vector<size_t>> awaiting;   // by UID: its updates awaiting a power-cycle, oldest first
    std::map<std::string, size_t> last;       // by UID: its last record that wrote the unit

    for (const juce::var& line : lines)
    {
        auto* fields = line.getDynamicObject();
        if (fields == nullptr)
            continue;
        const std::string uid = line[Name().uid].toString().toStdString();

        if (IsEvent (line, "checked"))
        {
            const auto found = awaiting.find (uid);
            if (found == awaiting.end() || found->second.empty())
                continue;
            // The power-cycle settles every update of the unit that awaited
            // it: the last one as the check found it, and so one before it
            // that gave the same image; one that gave another image was
            // written over, and the unit was never to run it.
            const bool took = line[Name().outcome].toString() == RecordState::verified;
            const juce::var lastImage = folded.records[found->second.back()][Name().imageInstalled];
            for (const size_t index : found->second)
            {
                auto* record = folded.records[index].getDynamicObject();
                const bool same = index == found->second.back() || record->getProperty (Name().imageInstalled) == lastImage;
                const char* state = ! same ? RecordState::writtenOver : took ? RecordState::verified : RecordState::didNotTake;
                record->setProperty (Name().state, state);
                record->setProperty (Name().checked, line[Name().time]);
                record->setProperty (Name().versionSeen, line[Name().versionSeen]);
            }
            awaiting.erase (found);
            continue;
        }

        if (IsEvent (line, "started"))
        {
            // A new update of the unit: one that awaited its power-cycle
            // still does, until the unit is seen running again.
            auto* record = fields->clone().release();
            record->removeProperty (Name().event);
            record->setProperty (Name().started, line[Name().time]);
            record->setProperty (Name().outcome, RecordState::interrupted);
            record->setProperty (Name().imageInstalled, juce::var());
            record->setProperty (Name().error, "");
            record->setProperty (Name().seconds, juce::var());
            record->setProperty (Name().state, RecordState::interrupted);
            record->setProperty (Name().checked, juce::var());
            record->setProperty (Name().versionSeen, juce::var());
            open[uid] = last[uid] = folded.records.size();
            folded.records.emplace_back (record);
            continue;
        }

        // An ended line. Only an update (updated, reset, failed) ends what was
        // started on the unit: one that was only examined (up to date, no
        // image, not reached) was never erased, and leaves an update started
        // earlier interrupted and the unit's standing as it was.
        const juce::String outcome = line[Name().outcome].toString();
        const bool written = outcome == "updated" || outcome == "reset";
        const bool update = written || outcome == "failed";
        juce::DynamicObject* record = nullptr;
        if (const auto started = open.find (uid); update && started != open.end())
        {
            record = folded.records[started->second].getDynamicObject();
            for (const auto& field : fields->getProperties())
                record->setProperty (field.name, field.value);
            open.erase (started);
        }
        else
        {
            record = fields->clone().release();
            record->setProperty (Name().started, juce::var());
            if (update)
                last[uid] = folded.records.size();
            folded.records.emplace_back (record);
        }
        juce::var state;
        if (written)
        {
            state = RecordState::awaitingPowerCycle;
            awaiting[uid].push_back (last[uid]);
        }
        else if (update)
        {
            state = RecordState::failed;
        }
        record->setProperty (Name().state, state);
        record->setProperty (Name().checked, juce::var());
        record->setProperty (Name().versionSeen, juce::var());
    }

    folded.standing = JournalStandings (lines);
    return folded;
}

// What the journal says of each unit, from its lines alone: the same rules
// as the records' states, without making the records (a program reads this
// before its first summary).
std::map<std::string, JournalStanding> JournalStandings (const std::vector<juce::var>& lines)
{
    struct Last
    {
        const juce::var* started = nullptr;   // the last update's started line, if it had one
        const juce::var* ended = nullptr;     // its ended line; null while it has not ended
        bool checked = false;                 // seen after its power-cycle
    };
    std::map<std::string, Last> units;
    for (const juce::var& line : lines)
    {
        if (line.getDynamicObject() == nullptr)
            continue;
        const std::string uid = line[Name().uid].toString().toStdString();
        if (IsEvent (line, "checked"))
        {
            if (const auto found = units.find (uid); found != units.end() && found->second.ended != nullptr)
                found->second.checked = true;
            continue;
        }
        if (IsEvent (line, "started"))
        {
            units[uid] = { &line, nullptr, false };
            continue;
        }
        const juce::String outcome = line[Name().outcome].toString();
        if (outcome != "updated" && outcome != "reset" && outcome != "failed")
            continue;   // examined only: it changes nothing the unit awaits
        Last& last = units[uid];
        if (last.started == nullptr || last.ended != nullptr)
            last = { nullptr, &line, false };   // an update without a started line
        else
            last.ended = &line;
        last.checked = false;
    }
    std::map<std::string, JournalStanding> standing;
    for (const auto& [uid, last] : units)
        if (! last.checked)
            if (const JournalStanding now = StandingOf (last.started, last.ended); now.kind != UnitStanding::Kind::Normal)
                standing[uid] = now;
    return standing;
}

std::optional<std::chrono::system_clock::time_point> JournalTime (const juce::String& text)
{
    // Every character checked against the layout: a scan would take signs,
    // blanks and short numbers, and a date that does not exist is refused
    // rather than moved to the next month.
    const std::string whole = text.toStdString();
    static constexpr char layout[] = "dddd-dd-ddTdd:dd:dd.ddd";
    constexpr size_t length = sizeof layout - 1;
    if (whole.size() < length)
        return std::nullopt;
    for (size_t i = 0; i < length; ++i)
        if (layout[i] == 'd' ? ! IsDigit (whole[i]) : whole[i] != layout[i])
            return std::nullopt;
    const auto number = [&whole] (size_t at, size_t digits) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i)
            value = value * 10 + (whole[i] - '0');
        return value;
    };

    int offsetMinutes = 0;
    const std::string zone = whole.substr (length);
    if (zone != "Z")
    {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || ! IsDigit (zone[1]) || ! IsDigit (zone[2])
            || zone[3] != ':' || ! IsDigit (zone[4]) || ! IsDigit (zone[5]))
            return std::nullopt;
        const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
        const int minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    }

    std::tm parts {};
    parts.tm_year = number (0, 4) - 1900;
    parts.tm_mon = number (5, 2) - 1;
    parts.tm_mday = number (8, 2);
    parts.tm_hour = number (11, 2);
    parts.tm_min = number (14, 2);
    parts.tm_sec = number (17, 2);
    if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_hour > 23 || parts.tm_min > 59
        || parts.tm_sec > 59)
        return std::nullopt;
    const std::tm asWritten = parts;
    const std::time_t seconds = ::timegm (&parts);
    // timegm moves 31 November on to 1 December: such a date is refused.
    if (seconds == std::time_t (-1) || parts.tm_mday != asWritten.tm_mday || parts.tm_mon != asWritten.tm_mon)
        return std::nullopt;
    return std::chrono::system_clock::from_time_t (seconds) + std::chrono::milliseconds (number (20, 3))
         - std::chrono::minutes (offsetMinutes);
}

std::string JournalTimeText (std::chrono::system_clock::time_point moment)
{
    const auto toTheMillisecond = std::chrono::floor<std::chrono::milliseconds> (moment);
    const auto toTheSecond = std::chrono::floor<std::chrono::seconds> (toTheMillisecond);
    const std::time_t seconds = std::chrono::system_clock::to_time_t (toTheSecond);
    std::tm parts {};
    ::gmtime_r (&seconds, &parts);
    char text[96];
    std::snprintf (text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                   parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                   int ((toTheMillisecond - toTheSecond).count()));
    return text;
}
