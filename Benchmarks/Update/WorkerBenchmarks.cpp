// The unit worker as the program runs it, in real time against the simulator
// daemon in a process of its own.
//  - BM_WorkerUpdate/2/0 and /20/0: one unit whose flash is busy 2 ms (the demo
//    unit) or 20 ms after each block; erase 1.5 s, finalise 1 s. The
//    programming phase against its floor (blocks x (busy + the time to send
//    a block, measured in the same run)), the whole update against the sum
//    of the unit's own times, and the share of a core the program used while
//    the unit was programmed. The second argument 1: with a journal of
//    updates, so that the last check before the erase (the unit's claim,
//    the unit and the journal read again) is in the whole update's time.
//  - BM_WorkerTenUnits: ten demo units in one run: the wall time.
//  - BM_WorkerSideBySide/U/J: U demo units updated J at a time: the wall
//    time against the units' own times (one unit's own time for each round
//    of J units: goal <= 1.2), and the share of a core the program used while
//    they were programmed (goal <= 25 %).
//  - BM_WorkerOneBlockPerTick: the demo unit at the old pace: programming
//    steps of 100 ms.
//  - BM_PanelWithSlowUnits: the panel on its worker with ten units whose
//    every reply comes 1.5 s late: how soon the panel is painted, how soon
//    the first summary shows, and the longest the message thread stood
//    still from start-up through ten seconds after UPDATE.
//  - BM_SlowUnitsSummary/0: ten units that need updating, every reply 1.5 s
//    late: how soon the worker's summary says "10 of 10 units need
//    updating." with UPDATE offered (goal: within 15 s), and how many
//    summaries meanwhile asked for a power-cycle (goal: none).
//  - BM_SlowUnitsSummary/1: an up-to-date unit whose replies come 1.5 s
//    late beside one that needs updating: how soon UPDATE is offered for the
//    healthy one (goal: within 3 s), and the power-cycle summaries (none).
//  - BM_PanelDemoRun/1 and /10: the panel on its worker through a whole run
//    of the demo unit, and of ten demo units side by side, finalise
//    included: the longest the message thread stood still (goal <= 16 ms).

#include "History/HistoryJournal.h"
#include "MainPanel/MainComponent.h"
#include "MainPanel/MainComponentTestAccess.h"
#include "Support/DaemonProcess.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"
#include "Update/UnitWorker.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using BenchSupport::DaemonProcess;
using BenchSupport::UnitKind;
using BenchSupport::UnitsJson;

double Seconds (SteadyClock::duration d)
{
    return std::chrono::duration<double> (d).count();
}

double CpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return double (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<Halvo_VRX_UpdateClientLibrary> DriverClient()
{
    auto client = std::make_unique<VRX_UpdateClientInterface> (10ms);
    client->SetUpNotifications();
    return client;
}

// A listener that reads each snapshot of the worker it was told to watch
// (none before, and none after it is told nullptr).
class SnapshotListener : public UnitWorker::Listener
{
public:
    void Watch (UnitWorker* watched) { worker = watched; }

    void SnapshotChanged() override
    {
        if (UnitWorker* watched = worker.load())
            Shown (watched->Latest());
    }
    void RunEnded (const RunPlan&) override {}

protected:
    virtual void Shown (const UnitWorker::Snapshot& shown) = 0;

private:
    std::atomic<UnitWorker*> worker { nullptr };
};

// When the worker's engine first entered each state, and the CPU time then.
class PhaseWatch final : public SnapshotListener
{
public:
    void Shown (const UnitWorker::Snapshot& shown) override
    {
        const auto now = SteadyClock::now();
        const std::lock_guard<std::mutex> guard (lock);
        if (shown.state != lastState && entered.count (shown.state) == 0)
        {
            entered[shown.state] = now;
            cpuAt[shown.state] = CpuSeconds();
        }
        lastState = shown.state;
        bytesSent = std::max (bytesSent, shown.view.bytesSent);
        changed.notify_all();
    }

    void RunEnded (const RunPlan& plan) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ended = SteadyClock::now();
        unitsUpdated += int (plan.Count (UnitOutcome::Updated));
        ++runs;
        changed.notify_all();
    }

    // Looks again at least every 50 ms: what was published before Watch
    // announced nothing here.
    bool WaitFor (const std::function<bool()>& done, SteadyClock::duration limit)
    {
        const auto end = SteadyClock::now() + limit;
        std::unique_lock<std::mutex> guard (lock);
        while (! done())
        {
            if (SteadyClock::now() >= end)
                return false;
            changed.wait_for (guard, 50ms);
        }
        return true;
    }

    std::mutex lock;
    std::condition_variable changed;
    EngineState lastState = EngineState::Idle;
    std::map<EngineState, SteadyClock::time_point> entered;
    std::map<EngineState, double> cpuAt;
    SteadyClock::time_point ended;
    uint64_t bytesSent = 0;
    int unitsUpdated = 0;
    int runs = 0;
};

// Runs one update of every unit the daemon serves on a fresh worker; false,
// with the benchmark skipped, when it did not end within `limit`.
bool RunOnWorker (benchmark::State& state, PhaseWatch& watch, UnitWorker::Pace pace, SteadyClock::time_point& started,
                  SteadyClock::duration limit, UnitWorker::JournalFactory makeJournal = {}, size_t jobs = 1)
{
    UnitWorker worker (DriverClient, watch, pace, {}, std::move (makeJournal));
    watch.Watch (&worker);
    bool done = watch.WaitFor ([&] { return ! worker.Latest().units.empty(); }, 10s);
    started = SteadyClock::now();
    if (done)
    {
        worker.Post ([jobs] (UpdateEngine& engine) {
            engine.SetJobs (jobs);
            engine.StartUpdates();
        });
        done = watch.WaitFor ([&] { return watch.runs > 0; }, limit);
    }
    watch.Watch (nullptr);
    if (! done)
        state.SkipWithError ("the run did not end in time");
    return done;
}

// The time the client takes to send one 4096-byte block to a unit that is
// never busy, averaged over 200 blocks.
double BlockSendSeconds()
{
    DaemonProcess daemon (UnitsJson (1, {}));
    VRX_UpdateClientInterface client (10ms);
    if (client.Initialize (nullptr, nullptr) != ClientStatus::Ok || client.unitList.empty())
        return 0.0;
    client.ConnectUnit (client.unitList.front().service);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    uint32_t firmware = 0, secondary = 0;
    bool erased = false;
    if (client.GetTransferBuffer (buffer, size) != ClientStatus::Ok || client.ReadVersions (firmware, secondary) != ClientStatus::Ok
        || client.BeginUpdate() != ClientStatus::Ok)
        return 0.0;
    for (int poll = 0; poll < 1000 && ! erased; ++poll)
        if (client.CheckErase (erased) != ClientStatus::Ok)
            return 0.0;
    if (! erased || client.BeginProgramming() != ClientStatus::Ok)
        return 0.0;
    std::fill (buffer, buffer + size, uint8_t (0x5A));
    constexpr int blocks = 200;
    const auto before = SteadyClock::now();
    for (int i = 0; i < blocks; ++i)
        client.WriteBlock (buffer, size, uint32_t (i) * size);
    const double each = Seconds (SteadyClock::now() - before) / blocks;
    client.ReleaseUnit();
    return each;
}

void BM_WorkerUpdate (benchmark::State& state)
{
    const int busyMs = int (state.range (0));
    const UnitKind kind { 1500, busyMs, 1000, 0 };
    const double send = BlockSendSeconds();
    if (send <= 0.0)
    {
        state.SkipWithError ("no block could be sent to measure the send time");
        return;
    }
    DaemonProcess daemon (UnitsJson (1, kind));
    // With a journal, each unit is claimed and checked again right before its
    // erase, as in the program.
    const juce::File history = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("vrx-bench-history-" + juce::Uuid().toString());
    UnitWorker::JournalFactory makeJournal;
    if (state.range (1) != 0)
        makeJournal = [history] {
            return std::make_unique<HistoryJournal> (HistoryLog (history.getChildFile ("history.jsonl")), "window",
                                                     HistoryJournal::Trouble {});
        };
    for (auto _ : state)
    {
        PhaseWatch watch;
        SteadyClock::time_point started;
        const bool ran = RunOnWorker (state, watch, UnitWorker::Pace::UnitSpeed, started, 120s, makeJournal);
        history.deleteRecursively();
        if (! ran)
            return;
        const double programming = Seconds (watch.entered[EngineState::Finalising] - watch.entered[EngineState::Programming]);
        const double blocks = double ((watch.bytesSent + 4095) / 4096);
        const double floor = blocks * (busyMs / 1000.0 + send);
        const double ownTimes = kind.eraseMs / 1000.0 + floor + kind.finaliseMs / 1000.0;
        const double whole = Seconds (watch.ended - started);
        const double cpu = watch.cpuAt[EngineState::Finalising] - watch.cpuAt[EngineState::Programming];
        state.counters["units_updated"] = watch.unitsUpdated;
        state.counters["blocks"] = blocks;
        state.counters["block_send_us"] = send * 1e6;
        state.counters["programming_s"] = programming;
        state.counters["programming_floor_s"] = floor;
        state.counters["programming_vs_floor"] = programming / floor;
        state.counters["update_s"] = whole;
        state.counters["unit_own_times_s"] = ownTimes;
        state.counters["update_vs_own_times"] = whole / ownTimes;
        state.counters["cpu_percent_while_programming"] = 100.0 * cpu / programming;
    }
}
BENCHMARK (BM_WorkerUpdate)->Args ({ 2, 0 })->Args ({ 2, 1 })->Args ({ 20, 0 })->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

void BM_WorkerTenUnits (benchmark::State& state)
{
    DaemonProcess daemon (UnitsJson (10, { 1500, 2, 1000, 0 }));
    for (auto _ : state)
    {
        PhaseWatch watch;
        SteadyClock::time_point started;
        if (! RunOnWorker (state, watch, UnitWorker::Pace::UnitSpeed, started, 600s))
            return;
        state.counters["units_updated"] = watch.unitsUpdated;
        state.counters["wall_s"] = Seconds (watch.ended - started);
    }
}
BENCHMARK (BM_WorkerTenUnits)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

void BM_WorkerSideBySide (benchmark::State& state)
{
    const int units = int (state.range (0));
    const int jobs = int (state.range (1));
    const UnitKind kind { 1500, 2, 1000, 0 };
    const double send = BlockSendSeconds();
    if (send <= 0.0)
    {
        state.SkipWithError ("no block could be sent to measure the send time");
        return;
    }
    DaemonProcess daemon (UnitsJson (units, kind));
    for (auto _ : state)
    {
        PhaseWatch watch;
        SteadyClock::time_point started;
        if (! RunOnWorker (state, watch, UnitWorker::Pace::UnitSpeed, started, 600s, {}, size_t (jobs)))
            return;
        // One unit's own time: its erase, its blocks at its own pace and its finalise.
        const double blocks = 544.0;
        const double ownTime = kind.eraseMs / 1000.0 + blocks * (kind.notReadyMs / 1000.0 + send) + kind.finaliseMs / 1000.0;
        const int rounds = (units + jobs - 1) / jobs;
        const double whole = Seconds (watch.ended - started);
        const double programming = Seconds (watch.entered[EngineState::Finalising] - watch.entered[EngineState::Programming]);
        const double cpu = watch.cpuAt[EngineState::Finalising] - watch.cpuAt[EngineState::Programming];
        state.counters["units_updated"] = watch.unitsUpdated;
        state.counters["wall_s"] = whole;
        state.counters["own_times_s"] = rounds * ownTime;
        state.counters["wall_vs_own_times"] = whole / (rounds * ownTime);
        state.counters["cpu_percent_while_programming"] = programming > 0.0 ? 100.0 * cpu / programming : 0.0;
    }
}
BENCHMARK (BM_WorkerSideBySide)->Args ({ 10, 10 })->Args ({ 4, 2 })->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

void BM_WorkerOneBlockPerTick (benchmark::State& state)
{
    DaemonProcess daemon (UnitsJson (1, { 1500, 2, 1000, 0 }));
    for (auto _ : state)
    {
        PhaseWatch watch;
        SteadyClock::time_point started;
        if (! RunOnWorker (state, watch, UnitWorker::Pace::OneBlockPerTick, started, 300s))
            return;
        const double programming = Seconds (watch.entered[EngineState::Finalising] - watch.entered[EngineState::Programming]);
        state.counters["programming_s"] = programming;
        state.counters["programming_steps"] = std::round (programming / 0.1);
        state.counters["update_s"] = Seconds (watch.ended - started);
    }
}
BENCHMARK (BM_WorkerOneBlockPerTick)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

// Runs the message loop for `time`, each message on its own; the longest
// one is the longest the message thread stood still.
double RunMessageLoop (SteadyClock::duration time, const std::function<bool()>& until = {})
{
    double longest = 0.0;
    const auto end = SteadyClock::now() + time;
    while (SteadyClock::now() < end && ! (until && until()))
    {
        const auto before = SteadyClock::now();
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
            std::this_thread::sleep_for (1ms);
            continue;
        }
        longest = std::max (longest, std::chrono::duration<double, std::milli> (SteadyClock::now() - before).count());
    }
    return longest;
}

void BM_PanelWithSlowUnits (benchmark::State& state)
{
    DaemonProcess daemon (UnitsJson (10, { 1500, 2, 1000, 1500 }));
    for (auto _ : state)
    {
        const auto start = SteadyClock::now();
        auto panel = std::make_unique<MainComponent>();
        panel->setSize (400, 200);
        const auto picture = panel->createComponentSnapshot (panel->getLocalBounds());
        const double painted = std::chrono::duration<double, std::milli> (SteadyClock::now() - start).count();

        MainComponentTestAccess access (*panel);
        double longest = RunMessageLoop (30s, [&] { return access.deviceLabel().getText() != MainComponent::lookingForUnits; });
        const double summary = Seconds (SteadyClock::now() - start);
        state.SetLabel (access.deviceLabel().getText().toStdString());

        panel->StartUpdates();
        longest = std::max (longest, RunMessageLoop (10s));
        state.counters["painted_ms"] = painted;
        state.counters["summary_s"] = summary;
        state.counters["longest_stall_ms"] = longest;
        benchmark::DoNotOptimize (picture);
        panel.reset();
        RunMessageLoop (100ms);
    }
}
BENCHMARK (BM_PanelWithSlowUnits)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

// Every snapshot's words, as they come.
class SummaryWatch final : public SnapshotListener
{
public:
    void Shown (const UnitWorker::Snapshot& shown) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        const std::string words = shown.view.device.text + " " + shown.view.status.text + " " + shown.view.message.text;
        powerCycleAsked += words.find ("power-cycle") != std::string::npos;
        if (shown.view.device.text == expected && shown.view.buttonEnabled && shown.view.buttonVisible && ! reached)
            reached = SteadyClock::now();
        changed.notify_all();
    }

    bool WaitForExpected (SteadyClock::duration limit)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, limit, [this] { return reached.has_value(); });
    }

    std::string expected;
    std::mutex lock;
    std::condition_variable changed;
    std::optional<SteadyClock::time_point> reached;
    int powerCycleAsked = 0;
};

void BM_SlowUnitsSummary (benchmark::State& state)
{
    const bool besideHealthy = state.range (0) == 1;
    const std::string units = besideHealthy
        ? std::string (R"({"units": [{"key": "a008", "uid": "VRX-A008-0001", "deviceId": "0xA008", "hardwareRevision": 1, )"
                       R"("firmware": "0x01000007"}, {"key": "a116", "uid": "VRX-A116-0002", "deviceId": "0xA116", )"
                       R"("hardwareRevision": 2, "firmware": "0x02000103", "faults": {"replyDelayMs": 1500}}]})")
        : UnitsJson (10, { 1500, 2, 1000, 1500 });
    DaemonProcess daemon (units);
    for (auto _ : state)
    {
        SummaryWatch watch;
        watch.expected = besideHealthy ? "1 of 2 units needs updating." : "10 of 10 units need updating.";
        const auto start = SteadyClock::now();
        bool reached = false;
        {
            UnitWorker worker (DriverClient, watch);
            watch.Watch (&worker);
            reached = watch.WaitForExpected (60s);
            watch.Watch (nullptr);
        }
        if (! reached)
        {
            state.SkipWithError ("the summary never offered the units that answered");
            return;
        }
        state.counters["offered_s"] = Seconds (*watch.reached - start);
        state.counters["power_cycle_asked"] = watch.powerCycleAsked;
    }
}
BENCHMARK (BM_SlowUnitsSummary)->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

void BM_PanelDemoRun (benchmark::State& state)
{
    const int units = int (state.range (0));
    DaemonProcess daemon (UnitsJson (units, { 1500, 2, 1000, 0 }));
    for (auto _ : state)
    {
        auto panel = std::make_unique<MainComponent>();
        panel->SetSideBySide (units > 1);
        MainComponentTestAccess access (*panel);
        RunMessageLoop (10s, [&] { return access.updateAllButton().isEnabled(); });
        const auto start = SteadyClock::now();
        panel->StartUpdates();
        // The run's end: every unit counted as updated ("1 of 1 unit updated.").
        const juce::String ended = juce::String (units) + " of " + juce::String (units) + (units == 1 ? " unit" : " units") + " updated.";
        const double longest = RunMessageLoop (60s, [&] { return access.deviceLabel().getText().startsWith (ended); });
        state.counters["run_s"] = Seconds (SteadyClock::now() - start);
        state.counters["longest_stall_ms"] = longest;
        state.SetLabel (access.deviceLabel().getText().trimEnd().toStdString());
        panel.reset();
        RunMessageLoop (100ms);
    }
}
BENCHMARK (BM_PanelDemoRun)->Arg (1)->Arg (10)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
}
