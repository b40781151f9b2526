// The unit worker: the engine on a thread of its own, reached through posted
// commands and published snapshots. Real time passes here (the worker waits
// on its run loop and the unit's busy times), so the units are quick and the
// images small; the waits are for what the worker announces, never sleeps.

#include "EngineTestSupport.h"

#include "History/HistoryJournal.h"
#include "History/UpdateRecords.h"
#include "Update/UnitWorker.h"

#include <condition_variable>
#include <spawn.h>
#include <sys/wait.h>
#include <future>
#include <memory>
#include <mutex>

namespace
{
using namespace EngineTest;

// What the worker announced, kept for the test's thread.
class WorkerWatch final : public UnitWorker::Listener
{
public:
    void SnapshotChanged() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++snapshots;
        changed.notify_all();
    }

    void RunEnded (const RunPlan& plan) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const PlannedUnit& unit : plan.Units())
            outcomes.emplace_back (unit.uid, unit.outcome);
        ++runs;
        changed.notify_all();
    }

    // Waits until `done` holds of the worker's latest snapshot; false after 30 s.
    bool WaitFor (const UnitWorker& worker, const std::function<bool (const UnitWorker::Snapshot&)>& done)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, 30s, [&] { return done (worker.Latest()); });
    }

    bool WaitForRuns (const UnitWorker& worker, int count)
    {
        return WaitFor (worker, [&] (const UnitWorker::Snapshot& shown) {
            return runs >= count && shown.state == EngineState::Idle && ! worker.HasPendingCommands();
        });
    }

    std::mutex lock;
    std::condition_variable changed;
    int snapshots = 0;
    int runs = 0;
    std::vector<std::pair<std::string, UnitOutcome>> outcomes;
};

std::unique_ptr<Halvo_VRX_UpdateClientLibrary> DriverClient()
{
    auto client = std::make_unique<VRX_UpdateClientInterface> (std::chrono::milliseconds (10));
    client->SetUpNotifications();
    return client;
}

// A quick unit that stays busy `busy` after each block and answers `lateBy` late.
UnitDescription QuickUnit (const std::string& key, std::chrono::milliseconds busy, uint32_t lateBy = 0)
{
    UnitDescription unit = Unit (key, 0xA008, 1, 0x01000007);
    unit.timing.notReadyAfterBlock = busy;
    unit.faults.replyDelayMs = lateBy;
    return unit;
}

// Forty blocks for the 0xA008 unit.
std::string FortyBlockImage()
{
    return SmallImageHex (0xA008, 1, 0x02000104, 40 * 4096 - 100);
}

// However quick or slow the unit, the worker sends the next block as soon as
// it reports ready and never while it is busy, and the run ends with the
// whole image on the unit, announced on the worker.
TEST (UnitWorker, ProgramsAtEachUnitsPaceAndNeverSendsToABusyUnit)
{
    const struct
    {
        const char* name;
        std::chrono::milliseconds busy;
        uint32_t lateBy;
    } kinds[] = { { "never busy", 0ms, 0 }, { "2 ms busy", 2ms, 0 }, { "20 ms busy", 20ms, 0 }, { "replies 5 ms late", 2ms, 5 } };
    PlatformTest::TemporaryFolder folder;
    const std::string path = folder.path + "/update.mcs";
    WriteFile (path, FortyBlockImage());
    const auto image = HexImage::LoadFile (path.c_str());
    const std::string fileCrc = DataCrcOf (*image);

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        SimulatorHarness daemon ({ QuickUnit ("a", kind.busy, kind.lateBy) });
        WorkerWatch watch;
        UnitWorker worker (DriverClient, watch);
        ASSERT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return s.view.device.text == "1 unit needs updating."; }));

        worker.Post ([path] (UpdateEngine& engine) { engine.ChooseFile (path); });
        worker.Post ([] (UpdateEngine& engine) { engine.StartUpdates(); });
        ASSERT_TRUE (watch.WaitForRuns (worker, 1));
        EXPECT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return s.view.device.text == "1 of 1 unit updated.\n"; }))
            << worker.Latest().view.device.text;
        EXPECT_EQ (watch.outcomes, (std::vector<std::pair<std::string, UnitOutcome>> { { "VRX-a", UnitOutcome::Updated } }));
        const auto listing = daemon.Listing ("a");
        EXPECT_EQ (listing["storeCrc"].toString().toStdString(), fileCrc);
        EXPECT_EQ (listing["blocksRefusedBusy"].toString(), "0");
        EXPECT_EQ (listing["heldBy"].toString(), "") << "the unit is let go after the run";
    }
}

// A worker that takes no step of its own waits on its run loop for a day: a
// posted command ends that wait (a bare wake-up of the loop would not, on a
// Mac or here), and so does the worker's end.
TEST (UnitWorker, APostedCommandEndsTheWorkersWait)
{
    SimulatorHarness daemon ({ QuickUnit ("a", 0ms) });
    WorkerWatch watch;
    auto worker = std::make_unique<UnitWorker> (DriverClient, watch, UnitWorker::Pace::WhenTold);
    ASSERT_TRUE (watch.WaitFor (*worker, [] (const UnitWorker::Snapshot& s) { return s.view.device.text == "1 unit needs updating."; }));

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto ran = std::make_shared<std::promise<void>>();
        worker->Post ([ran] (UpdateEngine&) { ran->set_value(); });
        ASSERT_EQ (ran->get_future().wait_for (30s), std::future_status::ready);
    }
    worker.reset();
}

// Commands run in the order they were posted, and a menu command is refused
// while a unit is being worked on, as the engine refuses it.
TEST (UnitWorker, RunsCommandsInOrderAndKeepsTheModeOfARun)
{
    SimulatorHarness daemon ({ QuickUnit ("a", 2ms) });
    WorkerWatch watch;
    UnitWorker worker (DriverClient, watch);
    ASSERT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return ! s.units.empty(); }));

    worker.Post ([] (UpdateEngine& engine) { engine.SelectTb3Upgrade(); });
    worker.Post ([] (UpdateEngine& engine) { engine.SelectFactoryReset(); });
    worker.Post ([] (UpdateEngine& engine) { engine.SelectStandard(); });
    worker.Post ([] (UpdateEngine& engine) { engine.StartUpdates(); });
    worker.Post ([] (UpdateEngine& engine) { engine.SelectTb3Upgrade(); });
    ASSERT_TRUE (watch.WaitFor (worker, [&] (const UnitWorker::Snapshot& s) {
        return ! worker.HasPendingCommands() && s.state != EngineState::Idle;
    }));
    EXPECT_EQ (worker.Latest().mode, UpdateMode::Standard);
    EXPECT_EQ (worker.Latest().view.info.text, "Installs FW version 2.0.1 (build 3)");
    ASSERT_TRUE (watch.WaitForRuns (worker, 1));
    EXPECT_EQ (watch.outcomes.size(), 1u);
}

// The worker ends in the middle of a run without hanging, and lets the unit
// go on its way out.
TEST (UnitWorker, EndsMidRunAndLetsTheUnitGo)
{
    SimulatorHarness daemon ({ QuickUnit ("a", 20ms) });
    {
        WorkerWatch watch;
        UnitWorker worker (DriverClient, watch);
        ASSERT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return ! s.units.empty(); }));
        worker.Post ([] (UpdateEngine& engine) { engine.StartUpdates(); });
        ASSERT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return s.view.bytesSent > 0; }));
    }
    EXPECT_EQ (daemon.Listing ("a")["heldBy"].toString(), "");
    EXPECT_EQ (daemon.Listing ("a")["blocksRefusedBusy"].toString(), "0");
}
}

namespace
{
// A quit asked for at any moment of a two-unit run: while the run has units
// at work or between them the worker says so (the window asks), and from the
// ask on no further unit is erased; confirmed, the unit at work finishes
// first. The moment between the units is the slow second unit's examination,
// when the engine used to show itself idle.
TEST (UnitWorker, AQuitAtAnyMomentOfARunIsAskedAndStartsNoFurtherUnit)
{
    const struct
    {
        const char* name;
        EngineState moment;
        bool secondAnswersLate;
        bool asks;
        UnitOutcome second;
    } rows[] = {
        { "erasing", EngineState::Erasing, false, true, UnitOutcome::Pending },
        { "programming", EngineState::Programming, false, true, UnitOutcome::Pending },
        { "finalising", EngineState::Finalising, false, true, UnitOutcome::Pending },
        { "examining the next unit", EngineState::Examining, true, true, UnitOutcome::Pending },
        { "after the run", EngineState::Idle, false, false, UnitOutcome::Updated },
    };
    const std::string carriedCrc = EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitDescription first = Unit ("a", 0xA008, 1, 0x01000007);
        first.timing.erase = 300ms;
        first.timing.notReadyAfterBlock = 1ms;
        first.timing.finalise = 300ms;
        UnitDescription second = first;
        second.key = "b";
        second.deviceUid = "VRX-b";
        SimulatorHarness daemon ({ first, second });
        WorkerWatch watch;
        UnitWorker worker (DriverClient, watch);
        ASSERT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return s.units.size() == 2; }));
        // Slow from the scan that offered it on: the run's examination of
        // it takes its time, not the scan's.
        if (row.secondAnswersLate)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "b", R"({"replyDelayMs": 800})"), "");
        }

        worker.Post ([] (UpdateEngine& engine) { engine.StartUpdates(); });
        if (row.moment == EngineState::Idle)
            ASSERT_TRUE (watch.WaitForRuns (worker, 1));
        else
            ASSERT_TRUE (watch.WaitFor (worker, [&] (const UnitWorker::Snapshot& s) { return s.state == row.moment; }));
        EXPECT_TRUE (row.moment == EngineState::Idle || worker.Latest().InRun());

        EXPECT_EQ (worker.HoldRunsForQuit(), row.asks);
        worker.EndRunForQuit();
        ASSERT_TRUE (watch.WaitForRuns (worker, 1));

        EXPECT_EQ (watch.outcomes, (std::vector<std::pair<std::string, UnitOutcome>> { { "VRX-a", UnitOutcome::Updated },
                                                                                        { "VRX-b", row.second } }));
        EXPECT_EQ (daemon.Listing ("a")["storeCrc"].toString().toStdString(), carriedCrc) << "the unit at work finished";
        if (row.second == UnitOutcome::Pending)
        {
            EXPECT_EQ (daemon.Listing ("b")["state"].toString(), "idle") << "never erased";
            EXPECT_EQ (daemon.Listing ("b")["bytesReceived"].toString(), "0");
        }
        EXPECT_EQ (daemon.Listing ("b")["heldBy"].toString(), "");
    }
}
}

namespace
{
// A quit of a run of four units two at a time, at each moment of the two at
// work, as the window confirms it ("Quit anyway": EndRunForQuit) and as the
// program's end takes it (a signal, a lost display, a session's end:
// Finish): the units at work finish with their whole image, neither of the
// others is erased, and no unit stays open. While the units finish, the
// status line names both.
TEST (UnitWorker, AQuitSideBySideLetsTheUnitsAtWorkFinishAndStartsNoOther)
{
    const struct
    {
        const char* name;
        EngineState moment;
        bool programEnds;
    } rows[] = {
        { "confirmed while erasing", EngineState::Erasing, false },
        { "confirmed while programming", EngineState::Programming, false },
        { "confirmed while finalising", EngineState::Finalising, false },
        { "the program ends while erasing", EngineState::Erasing, true },
        { "the program ends while programming", EngineState::Programming, true },
    };
    const std::string carriedCrc = EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<UnitDescription> units;
        for (const std::string key : { "a", "b", "c", "d" })
        {
            UnitDescription unit = Unit (key, 0xA008, 1, 0x01000007);
            unit.timing.erase = 300ms;
            unit.timing.notReadyAfterBlock = 1ms;
            unit.timing.finalise = 300ms;
            units.push_back (unit);
        }
        SimulatorHarness daemon (units);
        WorkerWatch watch;
        auto worker = std::make_unique<UnitWorker> (DriverClient, watch);
        ASSERT_TRUE (watch.WaitFor (*worker, [] (const UnitWorker::Snapshot& s) { return s.units.size() == 4; }));
        worker->Post ([] (UpdateEngine& engine) {
            engine.SetJobs (2);
            engine.StartUpdates();
        });
        ASSERT_TRUE (watch.WaitFor (*worker, [&] (const UnitWorker::Snapshot& s) {
            return s.state == row.moment && s.view.unitsAtWork.size() == 2;
        }));
        EXPECT_TRUE (worker->HoldRunsForQuit());
        if (row.programEnds)
        {
            const UnitWorker::Ending ending = worker->Finish();
            EXPECT_FALSE (ending.stuck);
            worker.reset();
        }
        else
        {
            worker->EndRunForQuit();
            if (row.moment != EngineState::Finalising)
            {
                EXPECT_TRUE (watch.WaitFor (*worker, [] (const UnitWorker::Snapshot& s) {
                    return s.view.status.text == "Quitting once VRX-a and VRX-b are done." || ! s.InRun();
                }));
            }
            ASSERT_TRUE (watch.WaitForRuns (*worker, 1));
        }

        EXPECT_EQ (watch.outcomes, (std::vector<std::pair<std::string, UnitOutcome>> {
                                       { "VRX-a", UnitOutcome::Updated },
                                       { "VRX-b", UnitOutcome::Updated },
                                       { "VRX-c", UnitOutcome::Pending },
                                       { "VRX-d", UnitOutcome::Pending } }));
        for (const std::string key : { "a", "b" })
            EXPECT_EQ (daemon.Listing (key)["storeCrc"].toString().toStdString(), carriedCrc) << key << " finished";
        for (const std::string key : { "c", "d" })
        {
            EXPECT_EQ (daemon.Listing (key)["state"].toString(), "idle") << key << " never erased";
            EXPECT_EQ (daemon.Listing (key)["bytesReceived"].toString(), "0") << key;
        }
        for (const std::string key : { "a", "b", "c", "d" })
            EXPECT_EQ (daemon.Listing (key)["heldBy"].toString(), "") << key << " let go";
    }
}
}

namespace
{
// Another program of the same user: an engine of its own on the test's
// thread, with its own client and journal over the same units and history.
struct OtherProgram
{
    explicit OtherProgram (const juce::File& history) : journal (HistoryLog (history), "command line", {})
    {
        engine = std::make_unique<UpdateEngine> (std::make_unique<VRX_UpdateClientInterface> (std::chrono::milliseconds (10)), presenter);
        engine->SetJournal (&journal);
        engine->Initialize();
    }

    // The units are quick: each tick finds them done with the step before.
    bool RunToIdle()
    {
        for (int i = 0; i < 100000 && engine->InRun(); ++i)
            engine->Tick();
        return ! engine->InRun();
    }

    class Silent final : public UpdatePresenter
    {
    public:
        void Show (const UpdateView&) override {}
    } presenter;
    HistoryJournal journal;
    std::unique_ptr<UpdateEngine> engine;
};
}

// The idle window follows what another program recorded: its summary no
// longer offers a unit that another program updated, reset or gave a file
// to, and says that it awaits its power-cycle. The worker looks at the
// journal on its own idle wakes.
TEST (UnitWorker, TheIdleSummaryFollowsAnotherProgramsRecords)
{
    PlatformTest::TemporaryFolder folder;
    const std::string path = folder.path + "/good.hex";
    WriteFile (path, SmallImageHex (0xA008, 1, 0x02000104, 5000));
    const juce::File history (folder.path + "/history.jsonl");
    const std::function<void (UpdateEngine&)> actions[] = {
        [] (UpdateEngine& other) { other.StartUpdates(); },
        [] (UpdateEngine& other) {
            other.SelectFactoryReset();
            other.StartUpdates ("VRX-a");
        },
        [&path] (UpdateEngine& other) {
            other.ChooseFile (path);
            other.StartUpdates ("VRX-a");
        },
    };
    int row = 0;
    for (const auto& act : actions)
    {
        SCOPED_TRACE (row++);
        history.deleteFile();
        SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, carried) });
        WorkerWatch watch;
        UnitWorker worker (DriverClient, watch, UnitWorker::Pace::UnitSpeed, {},
                           [&history] { return std::make_unique<HistoryJournal> (HistoryLog (history), "window", HistoryJournal::Trouble {}); });
        ASSERT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) { return s.view.device.text == "1 of 2 units needs updating."; }));

        OtherProgram other (history);
        act (*other.engine);
        ASSERT_TRUE (other.RunToIdle());

        EXPECT_TRUE (watch.WaitFor (worker, [] (const UnitWorker::Snapshot& s) {
            return s.view.device.text == "VRX-a is awaiting its power-cycle." && ! s.view.buttonEnabled;
        })) << worker.Latest().view.device.text;
    }
}

namespace
{
// The end of the program (Finish) waits for a unit at work that answers:
// the unit is finished and recorded, and the next is never erased. A call
// stuck in the driver (the unit's replies held back for good, the
// platform's own reply time-out out of the way, as on a Mac) is not waited
// for past the bound: the end gives up, and the unit, started in the
// journal and never settled, stays recorded as interrupted.
TEST (UnitWorker, TheEndFinishesTheUnitAtWorkAndGivesUpOnACallStuckInTheDriver)
{
    const PlatformTest::ScopedReplyTimeout callsNeverGiveUp (std::chrono::hours (1));
    const struct
    {
        const char* name;
        bool hangs;
        UnitOutcome first;
        const char* recorded;
    } rows[] = {
        { "a unit that answers", false, UnitOutcome::Updated, RecordState::awaitingPowerCycle },
        { "a call that never returns", true, UnitOutcome::Pending, RecordState::interrupted },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        PlatformTest::TemporaryFolder folder;
        const HistoryLog log (juce::File (folder.path).getChildFile ("history.jsonl"));
        SimulatorHarness daemon ({ QuickUnit ("a", 1ms), QuickUnit ("b", 1ms) });
        WorkerWatch watch;
        auto worker = std::make_unique<UnitWorker> (DriverClient, watch, UnitWorker::Pace::UnitSpeed, UnitWorker::Clock {},
                                                    [&log] { return std::make_unique<HistoryJournal> (log, "window", nullptr); });
        ASSERT_TRUE (watch.WaitFor (*worker, [] (const UnitWorker::Snapshot& s) { return s.units.size() == 2; }));
        worker->Post ([] (UpdateEngine& engine) { engine.StartUpdates(); });
        ASSERT_TRUE (watch.WaitFor (*worker, [] (const UnitWorker::Snapshot& s) { return s.view.bytesSent > 0; }));
        if (row.hangs)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a", R"({"replyDelayMs": 600000})"), "");
        }

        const auto bound = 300ms;
        const auto began = std::chrono::steady_clock::now();
        const UnitWorker::Ending ending = worker->Finish (bound);
        EXPECT_EQ (ending.stuck, row.hangs);
        EXPECT_TRUE (ending.runUnderWay);
        EXPECT_EQ (ending.unitAtWork, "VRX-a");
        if (row.hangs)
            EXPECT_GE (std::chrono::steady_clock::now() - began, bound) << "given up only once the bound had passed";
        else
            EXPECT_EQ (ending.units, (std::vector<std::pair<std::string, UnitOutcome>> { { "VRX-a", row.first },
                                                                                         { "VRX-b", UnitOutcome::Pending } }));

        // The stuck call ends with the daemon; nothing the worker does then
        // reaches the journal.
        daemon.Stop();
        worker.reset();
        const auto records = FoldJournal (log.Read().entries).records;
        ASSERT_EQ (records.size(), 1u) << "the next unit was never started";
        EXPECT_EQ (records[0]["uid"].toString(), "VRX-a");
        EXPECT_EQ (records[0]["state"].toString(), row.recorded);
    }
}
}

namespace
{
// A program that ends while its worker scans (exit() from the main thread,
// the worker's scan waiting for a slow unit) ends as it asked: the scan goes
// on over the platform's tables, which outlive the static destructors. They
// used to be destroyed under it, and the program died of SIGSEGV.
TEST (UnitWorker, AProgramThatEndsMidScanEndsAsItAsked)
{
    SimulatorHarness daemon ({ QuickUnit ("a", 1ms, 300), QuickUnit ("b", 1ms, 300) });
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        char program[] = VRX_EXIT_DURING_SCAN;
        char* const arguments[] = { program, nullptr };
        pid_t child = 0;
        ASSERT_EQ (::posix_spawn (&child, program, nullptr, nullptr, arguments, environ), 0);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }
}
}
