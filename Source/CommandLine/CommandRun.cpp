#include "CommandLine/CommandRun.h"

#include "Application/ApplicationInfo.h"

#include "CommandLine/ConsolePresenter.h"
#include "CommandLine/DryRun.h"
#include "CommandLine/InterruptWatch.h"
#include "CommandLine/JsonReport.h"
#include "CommandLine/OutputCheck.h"
#include "CommandLine/RunWords.h"
#include "CommandLine/SupportReport.h"
#include "CommandLine/UnitFields.h"
#include "Firmware/FirmwareVersion.h"
#include "History/HistoryJournal.h"
#include "History/HistoryLog.h"
#include "History/RecordText.h"
#include "History/UpdateRecords.h"
#include "Update/ConsentWords.h"
#include "Update/PowerCycleWords.h"
#include "Update/PreEraseCheck.h"
#include "Update/ScanSummary.h"
#include "Update/UnitWorker.h"
#include "Update/UpdateEngine.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "Platform/IOKit.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <unistd.h>

namespace CommandRun
{
namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits `time`, running the handlers of unit arrivals and removals as they
// come. Without notification sources the run loop returns at once: the wait
// is then a sleep, never a spin.
void WaitForUnitEvents (std::chrono::milliseconds time)
{
    if (CFRunLoopRunInMode (kCFRunLoopDefaultMode, std::chrono::duration<double> (time).count(), false)
        == kCFRunLoopRunFinished)
        std::this_thread::sleep_for (time);
}

using RunWords::WithoutLineEnd;

static_assert (CommandArguments::defaultWait == UpdateEngine::answerBound.count(),
               "by default the command line waits for slow units until the window would give up on them");

// Units that have not answered the first scan are asked again until they
// answer, have not answered for the engine's bound (then they are not
// answering), or `limit` has passed (then they are still waited for): by
// default the command line answers once, with what the units say, never
// with what one slow unit kept it from reading. A stop meanwhile ends the
// wait; the caller sees it.
void AwaitAnswers (UpdateEngine& engine, const InterruptWatch& interrupts, std::ostream& err, std::chrono::seconds limit)
{
    const auto started = Clock::now();
    // A wait as long as the engine's bound is left to the engine: it counts
    // from when each unit first failed to answer, which the first scan sets
    // later than `started`, and its bound always ends.
    const bool engineDecides = limit >= UpdateEngine::answerBound;
    bool said = false;
    while (engine.AwaitsAnswers() && ! interrupts.AnyNew() && (engineDecides || Clock::now() - started < limit))
    {
        if (! said && Clock::now() - started >= 2s)
        {
            said = true;
            std::vector<const UnitRecord*> waiting;
            for (const UnitRecord& unit : engine.Client().unitList)
                if (unit.status == ClientStatus::Waiting || unit.status == ClientStatus::NotConnected)
                    waiting.push_back (&unit);
            err << "VRXUpdater: " << WaitingText (waiting) << " (up to " << std::min (limit, UpdateEngine::answerBound).count()
                << " s, see --wait)\n"
                << std::flush;
        }
        WaitForUnitEvents (UpdateEngine::tickPeriod);
        engine.Tick();
    }
}

// Whether an attached unit awaits its power-cycle, from the unit's own
// status and the journal, as the engine judged them at its last scan (and at
// the end of a run, for the units it wrote).
bool AnyAwaitsPowerCycle (UpdateEngine& engine)
{
    for (const UnitRecord& unit : engine.Client().unitList)
        if (const auto standing = engine.Standings().find (unit.uid);
            standing != engine.Standings().end() && standing->second.kind == UnitStanding::Kind::AwaitingPowerCycle)
            return true;
    return false;
}

// Where a command's result and messages go: the lines on `out`, or the JSON
// report; messages on `err`.
struct Said
{
    std::ostream& out;
    std::ostream& err;
    JsonReport* report;   // null without --json

    // The command cannot run: one line on standard error, and the report's
    // `error`.
    int Refuse (int status, const std::string& error) const
    {
        err << "VRXUpdater: " << error << '\n' << std::flush;
        if (report != nullptr)
            report->Refuse (error);
        return status;
    }
};

int List (UpdateEngine& engine, const UpdateJournal& journal, const Said& said)
{
    const auto& units = engine.Client().unitList;
    juce::Array<juce::var> listed;
    bool inUse = false, notAnswering = false;
    std::vector<const UnitRecord*> waiting;
    for (const UnitRecord& unit : units)
    {
        const auto standing = engine.Standings().find (unit.uid);
        const UnitStanding::Kind kind = standing != engine.Standings().end() ? standing->second.kind : UnitStanding::Kind::Normal;
        const UnitNeed need = JudgeUnitOfList (unit, units, UpdateMode::Standard, kind, engine.AnswerOverdue (unit.uid));
        inUse = inUse || need == UnitNeed::InUse;
        notAnswering = notAnswering || need == UnitNeed::NotAnswering || need == UnitNeed::NotAllowed
                    || need == UnitNeed::Waiting;
        if (need == UnitNeed::Waiting)
            waiting.push_back (&unit);
        if (said.report != nullptr)
        {
            juce::var entry = UnitFields::Listed (unit, NeedName (need));
            // When the update that was interrupted started, as the journal has it.
            if (kind == UnitStanding::Kind::Interrupted)
                entry.getDynamicObject()->setProperty ("interruptedAt",
                                                       juce::String (JournalTimeText (journal.StandingOf (unit.uid).time)));
            listed.add (entry);
        }
        else
        {
            said.out << UnitFields::ListedLine (unit, NeedName (need));
            if (kind == UnitStanding::Kind::Interrupted)
                said.out << " (since " << standing->second.since << ")";
            said.out << '\n';
        }
    }
    std::string summary = WithoutLineEnd (engine.View().device.text);
    // The wait was cut short (--wait): the summary says who it is still for.
    if (const std::string words = WaitingText (waiting); ! words.empty() && summary != words)
        summary += " " + words;
    // No service or no units: the list could not be made, which a script
    // must not take for an answer.
    const bool nothingListed = units.empty() || ! engine.Client().scanProblem.empty();
    if (said.report != nullptr)
    {
        said.report->Set ("summary", juce::String (summary));
        said.report->Set ("powerCycleNeeded", AnyAwaitsPowerCycle (engine));
        said.report->Set ("units", listed);
        if (nothingListed)
            said.report->Refuse (summary);
    }
    else
        said.out << summary << '\n';
    if (nothingListed)
        return noUnits;
    // A unit that did not answer weighs more than one another application
    // holds, as in a run.
    return notAnswering ? int (failed) : inUse ? int (unitInUse) : int (done);
}

// Chooses the mode and the unit; the exit status when the command cannot be
// carried out as given.
std::optional<int> Prepare (UpdateEngine& engine, const CommandArguments& arguments, const Said& said)
{
    const auto& units = engine.Client().unitList;
    if (units.empty())
        return said.Refuse (noUnits, WithoutLineEnd (engine.View().device.text));
    if (! arguments.unit.empty() && UnitFields::Find (units, arguments.unit) == nullptr)
        return said.Refuse (noUnits, "no unit " + arguments.unit + " is attached (see VRXUpdater list)");
    // A name two units answer to names neither: nothing is guessed.
    if (const int named = PreEraseCheck::UnitsAnsweringTo (units, arguments.unit); ! arguments.unit.empty() && named > 1)
        return said.Refuse (usage, "--unit " + arguments.unit + " is ambiguous: " + std::to_string (named)
                                       + " units answer to it, and VRX Updater cannot tell their updates apart (see VRXUpdater list)");

    switch (arguments.command)
    {
        case CommandArguments::Command::Update:
            if (arguments.file.empty())
                break;
            engine.ChooseFile (arguments.file);
            if (! engine.FileIsReady())
                return said.Refuse (failed, RunWords::AsGiven (WithoutLineEnd (engine.View().device.text), engine.FileName(),
                                                               arguments.file));
            break;
        case CommandArguments::Command::FactoryReset: engine.SelectFactoryReset(); break;
        case CommandArguments::Command::Tb3Upgrade: engine.SelectTb3Upgrade(); break;
        case CommandArguments::Command::List:
        case CommandArguments::Command::History:
        case CommandArguments::Command::Report:
        case CommandArguments::Command::Help:
        case CommandArguments::Command::Version: break;
    }

    // Where the window takes "the first unit", the command line wants a name.
    const bool oneUnitOnly = engine.Mode() == UpdateMode::File || engine.Mode() == UpdateMode::FactoryReset;
    if (oneUnitOnly && arguments.unit.empty() && units.size() > 1)
        return said.Refuse (usage, std::to_string (units.size()) + " units are attached; name the one to " + arguments.name
                                       + " with --unit UID (see VRXUpdater list)");
    return std::nullopt;
}

int Update (UpdateEngine& engine, ConsolePresenter& console, InterruptWatch& interrupts, const CommandArguments& arguments,
            const Said& said)
{
    // A fact of the units, whatever the command comes to.
    if (said.report != nullptr)
        said.report->Set ("powerCycleNeeded", AnyAwaitsPowerCycle (engine));
    if (const auto refused = Prepare (engine, arguments, said))
        return *refused;
    const bool oneUnitOnly = engine.Mode() == UpdateMode::File || engine.Mode() == UpdateMode::FactoryReset;
    engine.AllowOlderFile (arguments.allowOlder);
    if (arguments.dryRun)
        return DryRun::Plan (engine, arguments, arguments.unit.empty() && oneUnitOnly ? engine.OneUnit() : arguments.unit,
                             said.report, said.out);

    // Nobody is asked (the command line runs unattended), but what would be
    // asked in the window is said before anything is erased.
    std::vector<UnitRecord> planned;
    for (const UnitRecord& unit : engine.Client().unitList)
        if (arguments.unit.empty() || arguments.unit == unit.uid)
            planned.push_back (unit);
    if (const auto consent = ConsentFor (engine.Mode(), planned, engine.FileName(), &engine.Standings(), engine.FilePackage()))
        (said.report != nullptr ? said.err : said.out) << consent->plan << '\n' << std::flush;

    // Told to stop while the units were looked for: nothing was touched.
    if (interrupts.TakeNew() > 0)
        return said.Refuse (stopped, "stopped before any unit was written");

    // The units as the scan before the run found them: what it could not
    // read is unknown in the report, not 0.
    const std::vector<UnitRecord> scanned = engine.Client().unitList;
    const ImageToInstall given = engine.ImageToGive();
    Clock::time_point warned {};
    bool stoppedByUser = false;
    engine.SetJobs (size_t (arguments.jobs));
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
                said.err << "\nVRXUpdater: stopping now may leave the unit unusable until it is updated again; the update goes on.\n"
                            "Press Ctrl+C again within 5 seconds to stop anyway.\n"
                         << std::flush;
            }
        }
        if (! console.HasEnded())
            engine.Tick();
    }

    // Each unit is in the journal already, written as the run went.
    const RunPlan& plan = engine.Plan();
    const int status = stoppedByUser ? int (stopped) : RunWords::StatusOf (plan);
    // The units this run wrote, and any other that still awaits its power-cycle.
    const bool powerCycle = plan.Count (UnitOutcome::Updated) + plan.Count (UnitOutcome::Reset) > 0
                         || AnyAwaitsPowerCycle (engine);
    const UpdateView& view = engine.View();
    const std::string summary = RunWords::Summary (view, plan);
    const std::string problem = RunWords::Problem (plan);
    if (said.report != nullptr)
    {
        juce::Array<juce::var> units;
        for (const PlannedUnit& unit : plan.Units())
            if (unit.outcome != UnitOutcome::Pending)
            {
                juce::var entry = HistoryEntryOf (plan, unit, "command line");
                UnitFields::BlankUnread (entry, unit, UnitFields::Find (scanned, unit.uid));
                if (unit.outcome == UnitOutcome::Updated || unit.outcome == UnitOutcome::Reset)
                    UnitFields::AddImageGiven (entry, given);
                units.add (entry);
            }
        said.report->Set ("summary", juce::String (summary));
        said.report->Set ("problem", juce::String (problem));
        said.report->Set ("powerCycleNeeded", powerCycle);
        said.report->Set ("units", units);
    }
    else
    {
        said.out << summary << '\n';
        if (! problem.empty() && problem != summary)
            said.out << problem << '\n';
        // What to do next: the advice of a failure, and the request to
        // power-cycle the units the run wrote, which a failure's advice
        // leaves out.
        const std::string again = RunWords::CommandAgain (arguments.name, arguments.unit, arguments.file);
        if (view.message.visible)
            said.out << RunWords::ForTerminal (view.message.text, again, arguments.unit) << '\n';
        if (const std::string request = PowerCycleWords::Request (plan); ! request.empty() && request != view.message.text)
            said.out << request << '\n';
    }
    return status;
}

// The journal's lines folded into one record per update of a unit, newest
// first as the window lists them, in text and JSON alike, and each says so.
int History (const Said& said)
{
    std::ostream& out = said.out;
    std::ostream& err = said.err;
    const HistoryLog history (HistoryLog::DefaultFile());
    const auto contents = history.Read();
    for (const std::string& warning : contents.warnings)
        if (warning != contents.unreadable)
            err << "VRXUpdater: " << warning << '\n';
    // A history that cannot be read is no empty one.
    if (! contents.unreadable.empty())
    {
        if (said.report != nullptr)
            said.report->Set ("file", history.File().getFullPathName());
        return said.Refuse (historyUnreadable, contents.unreadable);
    }
    const auto records = FoldJournal (contents.entries).records;
    if (said.report != nullptr)
    {
        juce::Array<juce::var> entries;
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            entries.add (*record);
        said.report->Set ("file", history.File().getFullPathName());
        said.report->Set ("order", "newest first");
        said.report->Set ("entries", entries);
        return done;
    }
    if (records.empty())
        out << "No updates yet (" << history.File().getFullPathName() << ").\n";
    else
        out << "Updates in " << history.File().getFullPathName() << ", newest first:\n";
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

// The support report: the units of the same scan as `list --json` gives
// them, beside what the report adds.
int Report (UpdateEngine& engine, const UpdateJournal& journal, const Said& said)
{
    JsonReport listed ("list", false);
    List (engine, journal, Said { said.out, said.err, &listed });
    SupportReport::Fill (*said.report, listed, engine.Client().scanProblem);
    return done;
}

// A presenter that remembers nothing: the list and a dry run only read the view.
class Silent final : public UpdatePresenter
{
public:
    void Show (const UpdateView&) override {}
};

int Execute (const CommandArguments& arguments, const ClientFactory& makeClient, const Said& said, bool terminal)
{
    if (! arguments.error.empty())
        return said.Refuse (usage, arguments.error);
    if (arguments.help || arguments.command == CommandArguments::Command::Help)
    {
        const std::string help = CommandArguments::HelpOf (arguments.help ? arguments.command : arguments.helpOf);
        if (said.report != nullptr)
            said.report->Set ("help", juce::String (help));
        else
            said.out << help;
        return done;
    }
    if (arguments.command == CommandArguments::Command::Version)
    {
        if (said.report != nullptr)
        {
            said.report->Set ("version", juce::String (ApplicationInfo::version));
            said.report->Set ("firmware", juce::String (FirmwareVersion::carriedText));
        }
        else
            said.out << CommandArguments::VersionText() << '\n';
        return done;
    }
    if (arguments.command == CommandArguments::Command::History)
        return History (said);

    // Counted from the start, so that a stop while the units are looked for
    // ends the command before it touches one.
    InterruptWatch interrupts;
    // Progress and messages go where the result does not.
    ConsolePresenter console (said.report != nullptr ? said.err : said.out, terminal);
    Silent silent;
    const bool runs = arguments.command != CommandArguments::Command::List
                   && arguments.command != CommandArguments::Command::Report && ! arguments.dryRun;
    UpdatePresenter& presenter = runs ? static_cast<UpdatePresenter&> (console) : static_cast<UpdatePresenter&> (silent);
    // The journal of updates: read before the first scan, which it helps to
    // judge, and written before each unit is erased.
    bool troubleSaid = false;
    std::ostream& err = said.err;
    HistoryJournal journal (HistoryLog (HistoryLog::DefaultFile()), "command line", [&err, &troubleSaid] (const std::string& why) {
        if (! std::exchange (troubleSaid, true))
            err << "VRXUpdater: this run is not in the history of updates (" << why << ")\n";
    });
    UpdateEngine engine (makeClient(), presenter);
    engine.SetJournal (&journal);
    engine.Initialize();
    AwaitAnswers (engine, interrupts, said.err, std::chrono::seconds (arguments.waitSeconds));
    if (arguments.command == CommandArguments::Command::List)
    {
        if (interrupts.TakeNew() > 0)
            return said.Refuse (stopped, "stopped before the units were listed");
        return List (engine, journal, said);
    }
    if (arguments.command == CommandArguments::Command::Report)
    {
        if (interrupts.TakeNew() > 0)
            return said.Refuse (stopped, "stopped before the report was made");
        return Report (engine, journal, said);
    }
    return Update (engine, console, interrupts, arguments, said);
}
}

int Run (const CommandArguments& arguments, const ClientFactory& makeClient, std::ostream& out, std::ostream& err,
         bool terminal)
{
    // The support report is a JSON document whatever is asked (its help is text).
    const bool supportReport = arguments.command == CommandArguments::Command::Report && arguments.error.empty();
    std::optional<JsonReport> report;
    if (arguments.json || (supportReport && ! arguments.help))
        report.emplace (arguments.name, arguments.dryRun);
    const int status = Execute (arguments, makeClient, Said { out, err, report ? &*report : nullptr }, terminal);
    if (report && supportReport && ! arguments.help)
        return SupportReport::Deliver (*report, status, arguments.output, out, err);
    if (report)
        report->Print (out, status);
    return status;
}

int Main (const CommandArguments& arguments)
{
    // Output that can no longer be written (a closed pipe) ends the output,
    // never the program: a write then fails, the run goes on, and the exit
    // status says the output was lost.
    std::signal (SIGPIPE, SIG_IGN);

    const bool terminal = ::isatty (arguments.json ? STDERR_FILENO : STDOUT_FILENO) == 1;
    const auto makeClient = [] () -> std::unique_ptr<Halvo_VRX_UpdateClientLibrary> {
        auto client = std::make_unique<VRX_UpdateClientInterface>();
        client->SetUpNotifications();
        return client;
    };
    const int status = Run (arguments, makeClient, std::cout, std::cerr, terminal);
    return OutputCheck::Finish (status, std::cout, stdout, std::cerr);
}
}
