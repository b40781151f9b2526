// The history of updates on the disk, in a folder of its own under /tmp:
//  - BM_AppendOneRun: one run's two entries appended to a history of half the
//    bound, locked and synced to the disk; a trim comes with every append
//    that crosses the bound, as it does in use (target <= 10 ms);
//  - BM_AppendThatTrims: the append that crosses the bound, with its trim;
//  - BM_ReadAtTheBound: every entry of a history at its 1 MiB bound
//    (target <= 10 ms); BM_ReadAtTheBoundColdHeap the same from a heap that
//    has given its free memory back to the system, as a program that has
//    just started meets it.

#include "History/HistoryJournal.h"
#include "History/HistoryLog.h"
#include "History/UpdateRecords.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{
// An entry as a run writes it, about 270 bytes with its newline.
std::string EntryLine (int number)
{
    return R"({"time":"2026-12-16T19:27:16.585Z","source":"command line","mode":"standard","uid":"VRX-A008-)"
         + std::to_string (number)
         + R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
           R"j("imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"","seconds":4.012})j"
           "\n";
}

// Whole entry lines, as many as fit in `bytes`.
std::string HistoryOf (int64_t bytes)
{
    std::string text;
    for (int number = 1; int64_t (text.size() + EntryLine (number).size()) <= bytes; ++number)
        text += EntryLine (number);
    return text;
}

std::vector<juce::var> OneRun()
{
    return { juce::JSON::parse (juce::String (EntryLine (1))), juce::JSON::parse (juce::String (EntryLine (2))) };
}

// A folder under /tmp with the history in it, removed at the end.
class HistoryFolder final
{
public:
    HistoryFolder()
    {
        char pattern[] = "/tmp/vrx-history-bench-XXXXXX";
        folder = ::mkdtemp (pattern);
    }
    ~HistoryFolder() { std::filesystem::remove_all (folder); }

    void Write (const std::string& text) const { std::ofstream (History(), std::ios::binary | std::ios::trunc) << text; }
    std::string History() const { return folder + "/history.jsonl"; }

private:
    std::string folder;
};

void BM_AppendOneRun (benchmark::State& state)
{
    HistoryFolder folder;
    folder.Write (HistoryOf (HistoryLog::maxBytes / 2));
    const HistoryLog log { juce::File (folder.History()) };
    const auto run = OneRun();
    std::string error;
    for (auto _ : state)
        if (! log.Append (run, error))
            state.SkipWithError (error.c_str());
}
BENCHMARK (BM_AppendOneRun)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_AppendThatTrims (benchmark::State& state)
{
    HistoryFolder folder;
    const std::string full = HistoryOf (HistoryLog::maxBytes - 100);
    const HistoryLog log { juce::File (folder.History()) };
    const auto run = OneRun();
    std::string error;
    for (auto _ : state)
    {
        state.PauseTiming();
        folder.Write (full);
        state.ResumeTiming();
        if (! log.Append (run, error))
            state.SkipWithError (error.c_str());
    }
}
BENCHMARK (BM_AppendThatTrims)->Unit (benchmark::kMillisecond)->UseRealTime();

// Every entry of a history at its bound; `cold` returns the heap's free
// memory to the system before each read, so that the read pays for the pages
// its entries take, as in a program that has just started (the command
// line's `history`).
void ReadAtTheBound (benchmark::State& state, bool cold)
{
    HistoryFolder folder;
    folder.Write (HistoryOf (HistoryLog::maxBytes));
    const HistoryLog log { juce::File (folder.History()) };
    size_t entries = 0;
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            ::malloc_trim (0);
            state.ResumeTiming();
        }
        entries = log.Read().entries.size();
    }
    state.counters["entries"] = double (entries);
}

void BM_ReadAtTheBound (benchmark::State& state)
{
    ReadAtTheBound (state, false);
}
BENCHMARK (BM_ReadAtTheBound)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ReadAtTheBoundColdHeap (benchmark::State& state)
{
    ReadAtTheBound (state, true);
}
BENCHMARK (BM_ReadAtTheBoundColdHeap)->Unit (benchmark::kMillisecond)->UseRealTime();

// The lines of a history at its bound folded into records, as `history` and
// the History window show them.
void BM_FoldAtTheBound (benchmark::State& state)
{
    HistoryFolder folder;
    folder.Write (HistoryOf (HistoryLog::maxBytes));
    const auto lines = HistoryLog { juce::File (folder.History()) }.Read().entries;
    for (auto _ : state)
        benchmark::DoNotOptimize (FoldJournal (lines).records.size());
}
BENCHMARK (BM_FoldAtTheBound)->Unit (benchmark::kMillisecond)->UseRealTime();

// The journal as a program opens it before its first scan is judged: read
// and folded into what it says of each unit (target: <= 20 ms).
void BM_OpenJournalAtTheBound (benchmark::State& state)
{
    HistoryFolder folder;
    folder.Write (HistoryOf (HistoryLog::maxBytes));
    for (auto _ : state)
    {
        const HistoryJournal journal (HistoryLog { juce::File (folder.History()) }, "window", {});
        benchmark::DoNotOptimize (journal.StandingOf ("VRX-A008-1").kind);
    }
}
BENCHMARK (BM_OpenJournalAtTheBound)->Unit (benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
