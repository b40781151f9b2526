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

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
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
using Snapshot = UnitWorker::Snapshot;
using namespace std::chrono_literals;

using RunWords::WithoutLineEnd;

static_assert (CommandArguments::defaultWait == UpdateEngine::answerBound.count(),
               "by default the command line waits for slow units until the window would give up on them");

// What the unit worker publishes, in the order it publishes it, for the
// command line's own thread: every snapshot (so that no stage of a unit is
// missed between two looks) and the journal's complaints, which are said on
// standard error in their place among the unit's lines.
class WorkerNews final : public UnitWorker::Listener
{
public:
    struct Item
    {
        std::optional<Snapshot> snapshot;
        std::string said;   // a line for standard error, when no snapshot
    };

    // Snapshots are taken from `worker` from now on.
    void Follow (const UnitWorker& worker)
    {
        const std::lock_guard<std::mutex> guard (lock);
        followed = &worker;
    }

    // On any thread.
    void Say (std::string line)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            items.push_back ({ std::nullopt, std::move (line) });
        }
        arrived.notify_all();
    }

    // What arrived since the last call; waits up to `time` for something.
    std::deque<Item> Take (std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> guard (lock);
        arrived.wait_for (guard, time, [this] { return ! items.empty(); });
        return std::exchange (items, {});
    }

    // Forgets the snapshots that arrived so far; the lines stay.
    void ForgetSnapshots()
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::deque<Item> kept;
        for (Item& item : items)
            if (! item.snapshot)
                kept.push_back (std::move (item));
        items.swap (kept);
    }

private:
    // On the worker, right after it published: Latest() is what it published.
    void SnapshotChanged() override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (followed == nullptr)
                return;
        }
        Snapshot latest = followed->Latest();
        {
            const std::lock_guard<std::mutex> guard (lock);
            items.push_back ({ std::move (latest), {} });
        }
        arrived.notify_all();
    }
    void RunEnded (const RunPlan&) override {}

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Item> items;
    const UnitWorker* followed = nullptr;
};

// Units that have not answered the first scan are asked again until they
// answer, have not answered for the engine's bound (then they are not
// answering), or `limit` has passed (then they are still waited for): by
// default the command line answers once, with what the units say, never
// with what one slow unit kept it from reading. A stop meanwhile ends the
// wait; the caller sees it.
void AwaitAnswers (UnitWorker& worker, WorkerNews& news, const InterruptWatch& interrupts, std::ostream& err,
                   std::chrono::seconds limit)
{
    const auto started = Clock::now();
    // A wait as long as the engine's bound is left to the engine: it counts
    // from when each unit first failed to answer, which the first scan sets
    // later than `started`, and its bound always ends.
    const bool engineDecides = limit >= UpdateEngine::answerBound;
    bool said = false;
    for (Snapshot latest = worker.Latest();
         latest.awaitsAnswers && ! interrupts.AnyNew() && (engineDecides || Clock::now() - started < limit);
         latest = worker.Latest())
    {
        if (! said && Clock::now() - started >= 2s)
        {
            said = true;
            std::vector<const UnitRecord*> waiting;
            for (const UnitRecord& unit : latest.units)
                if (unit.status == ClientStatus::Waiting || unit.status == ClientStatus::NotConnected)
                    waiting.push_back (&unit);
            err << "VRXUpdater: " << WaitingText (waiting) << " (up to " << std::min (limit, UpdateEngine::answerBound).count()
                << " s, see --wait)\n"
                << std::flush;
        }
        // The worker asks the units again at its own pace; each answer is a snapshot.
        for (const WorkerNews::Item& item : news.Take (UpdateEngine::tickPeriod))
            if (! item.snapshot)
                err << item.said << std::flush;
    }
}

// Whether an attached unit awaits its power-cycle, from the unit's own
// status and the journal, as the engine judged them at its last scan (and at
// the end of a run, for the units it wrote).
bool AnyAwaitsPowerCycle (const Snapshot& snapshot)
{
    for (const UnitRecord& unit : snapshot.units)
        if (const auto standing = snapshot.standings.find (unit.uid);
            standing != snapshot.standings.end() && standing->second.kind == UnitStanding::Kind::AwaitingPowerCycle)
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

int List (UnitWorker& worker, const Snapshot& scan, const Said& said)
{
    const auto& units = scan.units;
    juce::Array<juce::var> listed;
    bool inUse = false, notAnswering = false;
    std::vector<const UnitRecord*> waiting;
    for (const UnitRecord& unit : units)
    {
        const auto standing = scan.standings.find (unit.uid);
        const UnitStanding::Kind kind = standing != scan.standings.end() ? standing->second.kind : UnitStanding::Kind::Normal;
        const UnitNeed need = JudgeUnitOfList (unit, units, UpdateMode::Standard, kind, scan.overdue.count (unit.uid) > 0);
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
            {
                std::chrono::system_clock::time_point since;
                worker.Call ([&since, uid = std::string (unit.uid)] (UpdateEngine& engine) {
                    if (engine.Journal() != nullptr)
                        since = engine.Journal()->StandingOf (uid).time;
                });
                entry.getDynamicObject()->setProperty ("interruptedAt", juce::String (JournalTimeText (since)));
            }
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
    std::string summary = WithoutLineEnd (scan.view.device.text);
    // The wait was cut short (--wait): the summary says who it is still for.
    if (const std::string words = WaitingText (waiting); ! words.empty() && summary != words)
        summary += " " + words;
    // No service or no units: the list could not be made, which a script
    // must not take for an answer.
    const bool nothingListed = units.empty() || ! scan.scanProblem.empty();
    if (said.report != nullptr)
    {
        said.report->Set ("summary", juce::String (summary));
        said.report->Set ("powerCycleNeeded", AnyAwaitsPowerCycle (scan));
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

// Chooses the mode and the unit, on the worker; the exit status when the
// command cannot be carried out as given. `scan` is the worker's snapshot,
// and afterwards the one the choice brought.
std::optional<int> Prepare (UnitWorker& worker, Snapshot& scan, const CommandArguments& arguments, const Said& said)
{
    const auto& units = scan.units;
    if (units.empty())
        return said.Refuse (noUnits, WithoutLineEnd (scan.view.device.text));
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
            {
                bool ready = false;
                std::string device, name;
                worker.Call ([&] (UpdateEngine& engine) {
                    engine.ChooseFile (arguments.file);
                    ready = engine.FileIsReady();
                    device = engine.View().device.text;
                    name = engine.FileName();
                });
                if (! ready)
                    return said.Refuse (failed, RunWords::AsGiven (WithoutLineEnd (device), name, arguments.file));
            }
            break;
        case CommandArguments::Command::FactoryReset: worker.Call ([] (UpdateEngine& engine) { engine.SelectFactoryReset(); }); break;
        case CommandArguments::Command::Tb3Upgrade: worker.Call ([] (UpdateEngine& engine) { engine.SelectTb3Upgrade(); }); break;
        case CommandArguments::Command::List:
        case CommandArguments::Command::History:
        case CommandArguments::Command::Report:
        case CommandArguments::Command::Help:
        case CommandArguments::Command::Version: break;
    }
    scan = worker.Latest();

    // Where the window takes "the first unit", the command line wants a name.
    const bool oneUnitOnly = scan.mode == UpdateMode::File || scan.mode == UpdateMode::FactoryReset;
    if (oneUnitOnly && arguments.unit.empty() && scan.units.size() > 1)
        return said.Refuse (usage, std::to_string (scan.units.size()) + " units are attached; name the one to " + arguments.name
                                       + " with --unit UID (see VRXUpdater list)");
    return std::nullopt;
}

// The run on the worker, followed from its snapshots: each is shown on the
// console, in order, until the one that tells the run's end. A stop is the
// command line's: the first while a unit is written is a warning, a second
// within 5 s (or one while no unit is written) abandons the run. Returns the
// run as it ended and the snapshot that told it; `stoppedByUser` says
// whether a stop ended it.
std::pair<std::shared_ptr<const UnitWorker::EndedRun>, Snapshot> FollowRun (UnitWorker& worker, WorkerNews& news,
                                                                           ConsolePresenter& console, InterruptWatch& interrupts,
                                                                           const std::shared_ptr<const UnitWorker::EndedRun>& before,
                                                                           std::ostream& err, bool& stoppedByUser)
{
    Clock::time_point warned {};
    for (;;)
    {
        // Signals are counted by a handler, which cannot wake anyone: they
        // are looked at this often.
        for (WorkerNews::Item& item : news.Take (20ms))
        {
            if (! item.snapshot)
            {
                err << item.said << std::flush;
                continue;
            }
            if (item.snapshot->lastRun != before && item.snapshot->lastRun != nullptr)
            {
                console.RunEnded (item.snapshot->lastRun->plan);
                return { item.snapshot->lastRun, std::move (*item.snapshot) };
            }
            console.Show (item.snapshot->view);
        }

        const int fresh = interrupts.TakeNew();
        if (fresh > 0 && ! stoppedByUser)
        {
            // Two in a row are two, however close together they came.
            const bool again = fresh >= 2 || (warned != Clock::time_point {} && Clock::now() - warned < 5s);
            bool warn = false;
            // Decided on the worker, where the run stands as it stands.
            worker.Call ([&] (UpdateEngine& engine) {
                if (! engine.InRun())
                    return;   // it has ended meanwhile: its end is on the way
                if (! engine.IsUpdatingUnit() || again)
                {
                    // A unit that finalises is let finish; the run then ends.
                    stoppedByUser = true;
                    engine.Abandon();
                }
                else
                    warn = true;
            });
            if (warn)
            {
                warned = Clock::now();
                err << "\nVRXUpdater: stopping now may leave the unit unusable until it is updated again; the update goes on.\n"
                       "Press Ctrl+C again within 5 seconds to stop anyway.\n"
                    << std::flush;
            }
        }
    }
}

int Update (UnitWorker& worker, WorkerNews& news, ConsolePresenter& console, InterruptWatch& interrupts,
            const CommandArguments& arguments, const Said& said)
{
    Snapshot scan = worker.Latest();
    // A fact of the units, whatever the command comes to.
    if (said.report != nullptr)
        said.report->Set ("powerCycleNeeded", AnyAwaitsPowerCycle (scan));
    if (const auto refused = Prepare (worker, scan, arguments, said))
        return *refused;
    const bool oneUnitOnly = scan.mode == UpdateMode::File || scan.mode == UpdateMode::FactoryReset;
    const bool allowOlder = arguments.allowOlder;
    worker.Call ([allowOlder] (UpdateEngine& engine) { engine.AllowOlderFile (allowOlder); });
    if (arguments.dryRun)
    {
        int status = done;
        const std::string only = arguments.unit.empty() && oneUnitOnly ? scan.oneUnit : arguments.unit;
        worker.Call ([&] (UpdateEngine& engine) { status = DryRun::Plan (engine, arguments, only, said.report, said.out); });
        return status;
    }

    // Nobody is asked (the command line runs unattended), but what would be
    // asked in the window is said before anything is erased.
    std::vector<UnitRecord> planned;
    for (const UnitRecord& unit : scan.units)
        if (arguments.unit.empty() || arguments.unit == unit.uid)
            planned.push_back (unit);
    if (const auto consent = ConsentFor (scan.mode, planned, scan.fileName, &scan.standings, scan.filePackage.get()))
        (said.report != nullptr ? said.err : said.out) << consent->plan << '\n' << std::flush;

    // Told to stop while the units were looked for: nothing was touched.
    if (interrupts.TakeNew() > 0)
        return said.Refuse (stopped, "stopped before any unit was written");

    // The units as the scan before the run found them: what it could not
    // read is unknown in the report, not 0.
    std::vector<UnitRecord> scanned;
    ImageToInstall given;
    const std::shared_ptr<const UnitWorker::EndedRun> before = worker.Latest().lastRun;
    news.ForgetSnapshots();
    worker.Call ([&] (UpdateEngine& engine) {
        scanned = engine.Client().unitList;
        given = engine.ImageToGive();
        engine.SetJobs (size_t (arguments.jobs));
        engine.StartUpdates (arguments.unit, {}, arguments.reinstall);
    });
    bool stoppedByUser = false;
    const auto [ended, afterRun] = FollowRun (worker, news, console, interrupts, before, said.err, stoppedByUser);

    // Each unit is in the journal already, written as the run went.
    const RunPlan& plan = ended->plan;
    const int status = stoppedByUser ? int (stopped) : RunWords::StatusOf (plan);
    // The units this run wrote, and any other that still awaits its power-cycle.
    const bool powerCycle = plan.Count (UnitOutcome::Updated) + plan.Count (UnitOutcome::Reset) > 0
                         || AnyAwaitsPowerCycle (afterRun);
    const UpdateView& view = ended->view;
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
        // What to do next: the advice of a failure, then the request to
        // power-cycle the units the run wrote on a line of its own (the
        // window's advice line holds both).
        const std::string again = RunWords::CommandAgain (arguments.name, arguments.unit, arguments.file);
        const std::string request = PowerCycleWords::Request (plan);
        std::string advice = view.message.visible ? view.message.text : std::string();
        if (const auto at = request.empty() ? std::string::npos : advice.find (request); at != std::string::npos)
            advice.erase (at, request.size());
        while (! advice.empty() && advice.back() == ' ')
            advice.pop_back();
        if (! advice.empty())
            said.out << RunWords::ForTerminal (advice, again, arguments.unit) << '\n';
        if (! request.empty())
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
                                    RecordText::Mode (*record), (*record)["uid"].toString(), RecordText::Versions (*record, " -> "),
                                    RecordText::Outcome (*record), state != (*record)["outcome"].toString() ? state : "",
                                    RecordText::Took (*record) };
        columns.removeEmptyStrings();
        out << columns.joinIntoString ("  ") << '\n';
    }
    return done;
}

// The support report: the units of the same scan as `list --json` gives
// them, beside what the report adds.
int Report (UnitWorker& worker, const Snapshot& scan, const Said& said)
{
    JsonReport listed ("list", false);
    List (worker, scan, Said { said.out, said.err, &listed });
    SupportReport::Fill (*said.report, listed, scan.scanProblem);
    return done;
}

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
    // Progress and messages go where the result does not; only a run shows
    // its progress.
    ConsolePresenter console (said.report != nullptr ? said.err : said.out, terminal);
    // The engine runs on a unit worker, as the window's does; this thread
    // posts commands to it and reads what it publishes.
    // Both are let go at the end, but for a worker stuck in a call to a unit,
    // which is left where it is as the window leaves it.
    auto newsHeld = std::make_unique<WorkerNews>();
    WorkerNews& news = *newsHeld;
    // The journal of updates: read before the first scan, which it helps to
    // judge, and written before each unit is erased (on the worker).
    const auto makeJournal = [&news] () -> std::unique_ptr<UpdateJournal> {
        auto troubleSaid = std::make_shared<std::atomic<bool>> (false);
        return std::make_unique<HistoryJournal> (HistoryLog (HistoryLog::DefaultFile()), "command line",
                                                 [&news, troubleSaid] (const std::string& why) {
                                                     if (! troubleSaid->exchange (true))
                                                         news.Say ("VRXUpdater: this run is not in the history of updates (" + why
                                                                   + ")\n");
                                                 });
    };
    // At the unit's own speed (unless asked for one block per tick).
    auto workerHeld = std::make_unique<UnitWorker> (
        makeClient, news, arguments.oneBlockPerTick ? UnitWorker::Pace::OneBlockPerTick : UnitWorker::Pace::UnitSpeed,
        UnitWorker::Clock {}, makeJournal);
    UnitWorker& worker = *workerHeld;
    news.Follow (worker);
    // Commands run once the first scan is in.
    worker.Call ([] (UpdateEngine&) {});
    AwaitAnswers (worker, news, interrupts, said.err, std::chrono::seconds (arguments.waitSeconds));
    const auto sayPending = [&news, &said] {
        for (const WorkerNews::Item& item : news.Take (0ms))
            if (! item.snapshot)
                said.err << item.said << std::flush;
    };
    sayPending();
    int status = done;
    if (arguments.command == CommandArguments::Command::List)
        status = interrupts.TakeNew() > 0 ? said.Refuse (stopped, "stopped before the units were listed")
                                          : List (worker, worker.Latest(), said);
    else if (arguments.command == CommandArguments::Command::Report)
        status = interrupts.TakeNew() > 0 ? said.Refuse (stopped, "stopped before the report was made")
                                          : Report (worker, worker.Latest(), said);
    else
        status = Update (worker, news, console, interrupts, arguments, said);
    // The program's end, as the window's: the worker ends once no unit is at
    // work (none is, the run having ended), letting go of its units.
    if (worker.Finish().stuck)
    {
        // Its thread is in a call that has not come back: the process ends
        // without waiting for it, and nothing it may still touch goes.
        (void) workerHeld.release();
        (void) newsHeld.release();
        return status;
    }
    sayPending();
    return status;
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
