#include "CommandLine/CommandRun.h"

#include "CommandLine/ConsolePresenter.h"
#include "CommandLine/InterruptWatch.h"
#include "Firmware/FirmwareVersion.h"
#include "History/HistoryJournal.h"
#include "History/HistoryLog.h"
#include "History/RecordText.h"
#include "History/UpdateRecords.h"
#include "Update/ConsentWords.h"
#include "Update/ScanSummary.h"
#include "Update/UnitWorker.h"
#include "Update/UpdateEngine.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#if defined(__APPLE__)
 #include <CoreFoundation/CoreFoundation.h>
#else
 #include "Platform/RunLoopPump.h"
#endif

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>
#include <utility>
#include <unistd.h>

namespace CommandRun
{
namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits up to `time` for unit arrivals and removals, running their handlers.
void WaitForUnitEvents (std::chrono::milliseconds time)
{
#if defined(__APPLE__)
    CFRunLoopRunInMode (kCFRunLoopDefaultMode, std::chrono::duration<double> (time).count(), true);
#else
    const auto until = Clock::now() + time;
    for (auto left = time; left.count() > 0; left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()))
        if (PumpRunLoopSources (left) == 0)
            break;
#endif
}

std::string WithoutLineEnd (std::string text)
{
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string Hex (uint32_t value, int digits)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%0*X", digits, unsigned (value));
    return text;
}

void PrintJson (std::ostream& out, const juce::var& document)
{
    out << juce::JSON::toString (document, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::multiLine)) << '\n';
}

int List (UpdateEngine& engine, const UpdateJournal& journal, const CommandArguments& arguments, std::ostream& out)
{
    const auto& units = engine.Client().unitList;
    juce::Array<juce::var> listed;
    for (const UnitRecord& unit : units)
    {
        const auto standing = engine.Standings().find (unit.uid);
        const UnitStanding::Kind kind = standing != engine.Standings().end() ? standing->second.kind : UnitStanding::Kind::Normal;
        const char* need = NeedName (JudgeUnit (unit, UpdateMode::Standard, kind));
        if (arguments.json)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("uid", juce::String (unit.uid));
            entry->setProperty ("deviceId", juce::String (Hex (unit.deviceId, 4)));
            entry->setProperty ("hardwareRevision", int (unit.hardwareRevision));
            entry->setProperty ("firmware", juce::String (FirmwareVersion::Text (unit.firmwareVersion)));
            entry->setProperty ("firmwareWord", juce::String (Hex (unit.firmwareVersion, 8)));
            entry->setProperty ("needs", need);
            // When the update that was interrupted started, as the journal has it.
            if (kind == UnitStanding::Kind::Interrupted)
                entry->setProperty ("interruptedAt", juce::String (JournalTimeText (journal.StandingOf (unit.uid).time)));
            listed.add (juce::var (entry));
        }
        else
        {
            out << unit.uid << "  device-id " << Hex (unit.deviceId, 4) << "  revision " << unit.hardwareRevision
                << "  firmware " << FirmwareVersion::Text (unit.firmwareVersion) << " (" << Hex (unit.firmwareVersion, 8) << ")  "
                << need;
            if (kind == UnitStanding::Kind::Interrupted)
                out << " (since " << standing->second.since << ")";
            out << '\n';
        }
    }
    const std::string summary = WithoutLineEnd (engine.View().device.text);
    if (arguments.json)
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("command", "list");
        document->setProperty ("summary", juce::String (summary));
        document->setProperty ("units", listed);
        document->setProperty ("exitStatus", units.empty() ? int (noUnits) : int (done));
        PrintJson (out, juce::var (document));
    }
    else
        out << summary << '\n';
    return units.empty() ? noUnits : done;
}

int StatusOf (const RunPlan& plan)
{
    if (plan.Size() == 0)
        return noUnits;
    bool inUse = false, notDone = false, didWork = false;
    for (const PlannedUnit& unit : plan.Units())
    {
        switch (unit.outcome)
        {
            case UnitOutcome::Failed: return failed;
            case UnitOutcome::NotReached:
                (unit.detail.find ("in use") != std::string::npos ? inUse : notDone) = true;
                break;
            case UnitOutcome::NoImage: notDone = true; break;
            case UnitOutcome::Updated:
            case UnitOutcome::Reset: didWork = true; break;
            case UnitOutcome::UpToDate:
            case UnitOutcome::AwaitingPowerCycle:
            case UnitOutcome::Pending: break;
        }
    }
    if (notDone)
        return failed;
    if (inUse)
        return unitInUse;
    return didWork ? done : nothingToDo;
}

// Chooses the mode and the unit; false, with the exit status, when the
// command cannot be carried out as given.
bool Prepare (UpdateEngine& engine, const CommandArguments& arguments, std::ostream& err, int& status)
{
    const auto& units = engine.Client().unitList;
    if (units.empty())
    {
        err << "VRXUpdater: " << WithoutLineEnd (engine.View().device.text) << '\n';
        status = noUnits;
        return false;
    }
    if (! arguments.unit.empty())
    {
        bool listed = false;
        for (const UnitRecord& unit : units)
            listed = listed || arguments.unit == unit.uid;
        if (! listed)
        {
            err << "VRXUpdater: no unit " << arguments.unit << " is attached (see VRXUpdater list)\n";
            status = noUnits;
            return false;
        }
    }

    switch (arguments.command)
    {
        case CommandArguments::Command::Update:
            if (arguments.file.empty())
                break;
            engine.ChooseFile (arguments.file);
            if (! engine.FileIsReady())
            {
                err << "VRXUpdater: " << WithoutLineEnd (engine.View().device.text) << '\n';
                status = failed;
                return false;
            }
            break;
        case CommandArguments::Command::FactoryReset: engine.SelectFactoryReset(); break;
        case CommandArguments::Command::Tb3Upgrade: engine.SelectTb3Upgrade(); break;
        case CommandArguments::Command::List:
        case CommandArguments::Command::History: break;
    }

    // Where the window takes "the first unit", the command line wants a name.
    const bool oneUnitOnly = engine.Mode() == UpdateMode::File || engine.Mode() == UpdateMode::FactoryReset;
    if (oneUnitOnly && arguments.unit.empty() && units.size() > 1)
    {
        err << "VRXUpdater: " << units.size() << " units are attached; name the one to " << arguments.name
            << " with --unit UID (see VRXUpdater list)\n";
        status = nothingToDo;
        return false;
    }
    return true;
}

int Update (UpdateEngine& engine, ConsolePresenter& console, const CommandArguments& arguments, std::ostream& out,
            std::ostream& err)
{
    int status = done;
    if (! Prepare (engine, arguments, err, status))
        return status;

    // Nobody is asked (the command line runs unattended), but what would be
    // asked in the window is said before anything is erased.
    std::vector<UnitRecord> planned;
    for (const UnitRecord& unit : engine.Client().unitList)
        if (arguments.unit.empty() || arguments.unit == unit.uid)
            planned.push_back (unit);
    if (const auto consent = ConsentFor (engine.Mode(), planned, engine.FileName(), &engine.Standings()))
        (arguments.json ? err : out) << consent->plan << '\n' << std::flush;

    InterruptWatch interrupts;
    Clock::time_point warned {};
    bool stoppedByUser = false;
    engine.StartUpdates (arguments.unit, {}, arguments.reinstall);
    while (! console.HasEnded())
    {
        // At the unit's own speed while it takes blocks (unless asked for one
        // block per tick); the window's pace otherwise.
        const bool unitSpeed = engine.State() == EngineState::Programming && ! arguments.oneBlockPerTick;
        WaitForUnitEvents (unitSpeed ? UnitWorker::programmingPace : UpdateEngine::tickPeriod);
        const int fresh = interrupts.TakeNew();
        if (fresh > 0 && ! stoppedByUser)
        {
            // Two in a row are two, however close together they came.
            const bool again = fresh >= 2 || (warned != Clock::time_point {} && Clock::now() - warned < 5s);
            if (! engine.IsUpdatingUnit() || again)
            {
                // A unit that finalises is let finish; the run then ends.
                stoppedByUser = true;
                engine.Abandon();
            }
            else
            {
                warned = Clock::now();
                err << "\nVRXUpdater: stopping now may leave the unit unusable until it is updated again; the update goes on.\n"
                       "Press Ctrl+C again within 5 seconds to stop anyway.\n"
                    << std::flush;
            }
        }
        if (! console.HasEnded())
            engine.Tick();
    }

    // Each unit is in the journal already, written as the run went.
    const RunPlan& plan = engine.Plan();
    const auto entries = HistoryEntriesOf (plan, "command line");

    status = stoppedByUser ? int (stopped) : StatusOf (plan);
    const bool powerCycle = plan.Count (UnitOutcome::Updated) + plan.Count (UnitOutcome::Reset) > 0;
    const UpdateView& view = engine.View();
    const std::string summary = WithoutLineEnd (view.status.visible && ! powerCycle ? view.status.text : view.device.text);
    if (arguments.json)
    {
        auto* document = new juce::DynamicObject();
        document->setProperty ("command", juce::String (arguments.name));
        document->setProperty ("summary", juce::String (summary));
        document->setProperty ("problem", view.status.visible && powerCycle ? juce::String (view.status.text) : juce::String());
        document->setProperty ("powerCycleNeeded", powerCycle);
        juce::Array<juce::var> units;
        for (const juce::var& entry : entries)
            units.add (entry);
        document->setProperty ("units", units);
        document->setProperty ("exitStatus", status);
        PrintJson (out, juce::var (document));
    }
    else
    {
        out << summary << '\n';
        if (view.status.visible && powerCycle)
            out << view.status.text << '\n';
        if (powerCycle || view.message.visible)
            out << view.message.text << '\n';
    }
    return status;
}

// The journal's lines folded into one record per update of a unit: oldest
// first in JSON, newest first in text.
int History (const CommandArguments& arguments, std::ostream& out, std::ostream& err)
{
    const HistoryLog history (HistoryLog::DefaultFile());
    const auto contents = history.Read();
    for (const std::string& warning : contents.warnings)
        err << "VRXUpdater: " << warning << '\n';
    const auto records = FoldJournal (contents.entries).records;
    if (arguments.json)
    {
        auto* document = new juce::DynamicObject();
        juce::Array<juce::var> entries;
        for (const juce::var& record : records)
            entries.add (record);
        document->setProperty ("command", "history");
        document->setProperty ("file", history.File().getFullPathName());
        document->setProperty ("entries", entries);
        PrintJson (out, juce::var (document));
        return done;
    }
    if (records.empty())
        out << "No updates yet (" << history.File().getFullPathName() << ").\n";
    for (auto record = records.rbegin(); record != records.rend(); ++record)
    {
        // The state where it says more than the outcome ("failed" twice says nothing more).
        const juce::String state = RecordText::State (*record);
        juce::StringArray columns { RecordText::LocalTime ((*record)["time"].toString()), (*record)["source"].toString(),
                                    (*record)["uid"].toString(), RecordText::Versions (*record, " -> "),
                                    RecordText::Outcome (*record), state != (*record)["outcome"].toString() ? state : "",
                                    RecordText::Took (*record) };
        columns.removeEmptyStrings();
        out << columns.joinIntoString ("  ") << '\n';
    }
    return done;
}

// A presenter that remembers nothing: the list command only reads the view.
class Silent final : public UpdatePresenter
{
public:
    void Show (const UpdateView&) override {}
};
}

int Run (const CommandArguments& arguments, const ClientFactory& makeClient, std::ostream& out, std::ostream& err,
         bool terminal)
{
    if (arguments.help)
    {
        out << CommandArguments::HelpOf (arguments.command);
        return done;
    }
    if (arguments.command == CommandArguments::Command::History)
        return History (arguments, out, err);

    // Progress and messages go where the result does not.
    ConsolePresenter console (arguments.json ? err : out, terminal);
    Silent silent;
    UpdatePresenter& presenter = arguments.command == CommandArguments::Command::List
                                   ? static_cast<UpdatePresenter&> (silent)
                                   : static_cast<UpdatePresenter&> (console);
    // The journal of updates: read before the first scan, which it helps to
    // judge, and written before each unit is erased.
    bool troubleSaid = false;
    HistoryJournal journal (HistoryLog (HistoryLog::DefaultFile()), "command line", [&err, &troubleSaid] (const std::string& why) {
        if (! std::exchange (troubleSaid, true))
            err << "VRXUpdater: this run is not in the history of updates (" << why << ")\n";
    });
    UpdateEngine engine (makeClient(), presenter);
    engine.SetJournal (&journal);
    engine.Initialize();
    if (arguments.command == CommandArguments::Command::List)
        return List (engine, journal, arguments, out);
    return Update (engine, console, arguments, out, err);
}

int Main (int argc, const char* const argv[])
{
    // Output that can no longer be written (a closed pipe) ends the output,
    // never the program: a write then fails and the run goes on.
    std::signal (SIGPIPE, SIG_IGN);

    std::string error;
    const auto arguments = CommandArguments::Parse (argc, argv, error);
    if (! arguments)
    {
        std::cerr << "VRXUpdater: " << error << '\n';
        return nothingToDo;
    }
    const bool json = arguments->json;
    const bool terminal = ::isatty (json ? STDERR_FILENO : STDOUT_FILENO) == 1;
    const auto makeClient = [] () -> std::unique_ptr<Halvo_VRX_UpdateClientLibrary> {
        auto client = std::make_unique<VRX_UpdateClientInterface>();
        client->SetUpNotifications();
        return client;
    };
    return Run (*arguments, makeClient, std::cout, std::cerr, terminal);
}
}
