// What seeing the other programs costs.
//  - BM_PreEraseCheck/N: the last check before an erase on a connected unit
//    whose journal holds N lines: the unit's claim (a lock file), the unit
//    read again and the whole journal read again from the disk. In-process
//    simulator. Goal: at most 20 ms a unit, beside an erase of seconds.
//    N = 6000 is about the largest journal kept (1 MiB).
//  - BM_JournalChangeToSummary/0: an idle worker with the journal, the units
//    of the demo set; another program updates the old unit: the time from
//    its last record to the worker's summary that says the unit awaits its
//    power-cycle (a scan may see the unit held meanwhile and look again).
//    /1: another program's record alone (an update of the current unit that
//    it started), nothing a scan would see: the journal's own path. Goal: at
//    most 2 s.

#include "History/HistoryJournal.h"
#include "History/HistoryLog.h"
#include "SimulatorHarness.h"
#include "Support/DaemonProcess.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"
#include "Update/PreEraseCheck.h"
#include "Update/UnitWorker.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class Unseen final : public UpdatePresenter
{
public:
    void Show (const UpdateView&) override {}
};

juce::File FreshFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vrx-bench-check-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

// N ended lines of earlier runs, each of another unit or the same few.
void WriteJournal (const juce::File& file, int lines)
{
    juce::String text;
    for (int i = 0; i < lines; ++i)
        text << R"j({"time":"2026-12-16T19:27:16.585Z","source":"command line","mode":"standard","uid":"VRX-U)j" << (i % 40)
             << R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
             << R"j("imageInstalled":"2.0.1 (build 3)","outcome":"up to date","error":"","seconds":0.5})j" << "\n";
    file.replaceWithText (text);
}

void BM_PreEraseCheck (benchmark::State& state)
{
    const juce::File folder = FreshFolder();
    const juce::File history = folder.getChildFile ("history.jsonl");
    WriteJournal (history, int (state.range (0)));
    {
        PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA008, 1, 0x01000007) });
        HistoryJournal journal ((HistoryLog (history)), "window", {});
        VRX_UpdateClientInterface client (10s);
        client.Initialize (nullptr, nullptr);
        if (client.unitList.empty())
        {
            state.SkipWithError ("no unit");
            return;
        }
        client.ConnectUnit (client.unitList.front().service);
        PreEraseCheck::Planned planned;
        planned.uid = "VRX-a";
        planned.deviceId = 0xA008;
        planned.version = 0x01000007;
        for (auto _ : state)
        {
            std::unique_ptr<UnitClaim> claim;
            const auto claimed = PreEraseCheck::Claim (&journal, planned.uid, claim);
            const auto judged = PreEraseCheck::Judge (client, &journal, client.unitList, planned, false);
            if (claimed.verdict != PreEraseCheck::Verdict::Go || judged.verdict != PreEraseCheck::Verdict::Go)
            {
                state.SkipWithError ("the check did not let the unit go ahead");
                break;
            }
        }
        client.ReleaseUnit();
        state.counters["journal_bytes"] = double (history.getSize());
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_PreEraseCheck)->Arg (0)->Arg (100)->Arg (6000)->Unit (benchmark::kMillisecond);

class SummaryWatch final : public UnitWorker::Listener
{
public:
    void SnapshotChanged() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        changed.notify_all();
    }
    void RunEnded (const RunPlan&) override {}

    bool WaitFor (const UnitWorker& worker, const std::string& device, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, limit, [&] { return worker.Latest().view.device.text.rfind (device, 0) == 0; });
    }

    std::mutex lock;
    std::condition_variable changed;
};

void BM_JournalChangeToSummary (benchmark::State& state)
{
    double worst = 0.0, total = 0.0;
    int samples = 0;
    for (auto _ : state)
    {
        // Fresh units each time: the old one needs updating again.
        BenchSupport::DaemonProcess daemon (
            R"({"units": [{"key": "a008", "uid": "VRX-A008-0001", "deviceId": "0xA008", "hardwareRevision": 1, "firmware": "0x01000007"},)"
            R"( {"key": "a116", "uid": "VRX-A116-0002", "deviceId": "0xA116", "hardwareRevision": 2, "firmware": "0x02000103"}]})");
        const juce::File folder = FreshFolder();
        const juce::File history = folder.getChildFile ("history.jsonl");
        {
            SummaryWatch watch;
            UnitWorker worker ([] { return std::make_unique<VRX_UpdateClientInterface> (10ms); }, watch,
                               UnitWorker::Pace::UnitSpeed, {}, [history] {
                                   return std::make_unique<HistoryJournal> (HistoryLog (history), "window", HistoryJournal::Trouble {});
                               });
            if (! watch.WaitFor (worker, "1 of 2 units needs updating.", 10s))
            {
                state.SkipWithError ("no first summary");
                break;
            }
            Unseen presenter;
            HistoryJournal journal ((HistoryLog (history)), "command line", {});
            std::string expected;
            if (state.range (0) == 0)
            {
                UpdateEngine other (std::make_unique<VRX_UpdateClientInterface> (10ms), presenter);
                other.SetJournal (&journal);
                other.Initialize();
                other.StartUpdates();
                while (other.InRun())
                    other.Tick();
                expected = "VRX-A008-0001 is awaiting its power-cycle.";
            }
            else
            {
                // The record alone, with nothing a scan of the units would see.
                RunPlan plan;
                PlannedUnit unit;
                unit.uid = "VRX-A116-0002";
                unit.deviceId = 0xA116;
                unit.versionBefore = 0x02000103;
                ImageToInstall image;
                image.name = "2.0.1 (build 3)";
                image.versionWord = 0x02000103;
                journal.Started (plan, unit, image);
                expected = "The update of VRX-A116-0002 was interrupted";
            }
            const auto recorded = SteadyClock::now();
            if (! watch.WaitFor (worker, expected, 10s))
            {
                state.SkipWithError ("the summary did not follow");
                break;
            }
            const double took = std::chrono::duration<double> (SteadyClock::now() - recorded).count();
            worst = std::max (worst, took);
            total += took;
            ++samples;
        }
        folder.deleteRecursively();
    }
    state.counters["worst_s"] = worst;
    state.counters["mean_s"] = samples > 0 ? total / samples : 0.0;
}
BENCHMARK (BM_JournalChangeToSummary)->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (5)->UseRealTime();
}
