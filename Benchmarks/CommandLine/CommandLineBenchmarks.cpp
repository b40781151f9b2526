// The command line as a script meets it, against the simulator daemon in a
// process of its own:
//  - BM_ListJson18Units: `VRXUpdater list --json` with 18 units, from start
//    to exit (target <= 20 ms); BM_ListJson18UnitsJournalAtTheBound the same
//    with a journal of updates at its 1 MiB bound, which is read and folded
//    before the first scan is judged (target: no more than 20 ms slower);
//  - BM_UpdateDryRunJson18Units: `VRXUpdater update --dry-run --json` with 18
//    units that need the update, from start to exit: the plan of each
//    (target <= 50 ms);
//  - BM_UpdateOneUnit: `VRXUpdater update` of one demo unit (erase 1.5 s,
//    2 ms busy per block, finalise 1 s), its wall time and its peak resident
//    memory.

#include "Support/UnitsJson.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

pid_t Spawn (const std::vector<std::string>& arguments, bool quiet)
{
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copy)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (quiet)
    {
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return child;
}

// The simulator daemon serving `units` on a socket in a folder of its own,
// which VRX_UNIT_SOCKET points at; the history goes there too.
class Daemon final
{
public:
    explicit Daemon (const std::string& unitsJson, const std::string& journal = {})
    {
        char pattern[] = "/tmp/vrx-commandline-bench-XXXXXX";
        folder = ::mkdtemp (pattern);
        if (! journal.empty())
        {
            std::filesystem::create_directories (folder + "/state/VRX Updater");
            std::ofstream (folder + "/state/VRX Updater/history.jsonl") << journal;
        }
        std::ofstream (folder + "/units.json") << unitsJson;
        const std::string socket = folder + "/units.sock";
        setenv ("VRX_UNIT_SOCKET", socket.c_str(), 1);
        setenv ("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
        process = Spawn ({ VRX_SIMULATOR_PATH, "serve", "--units", folder + "/units.json", "--socket", socket, "--quiet" }, true);
        for (int i = 0; i < 500 && ! std::filesystem::exists (socket); ++i)
            std::this_thread::sleep_for (10ms);
    }

    ~Daemon()
    {
        ::kill (process, SIGTERM);
        ::waitpid (process, nullptr, 0);
        std::filesystem::remove_all (folder);
    }

private:
    std::string folder;
    pid_t process = -1;
};

// Runs the program to its end; its peak resident memory in MB.
double RunToTheEnd (const std::vector<std::string>& arguments)
{
    std::vector<std::string> full { VRX_UPDATER_PROGRAM };
    full.insert (full.end(), arguments.begin(), arguments.end());
    const pid_t child = Spawn (full, true);
    int status = 0;
    struct rusage usage {};
    ::wait4 (child, &status, 0, &usage);
    return double (usage.ru_maxrss) / 1024.0;
}

void BM_ListJson18Units (benchmark::State& state)
{
    Daemon daemon (BenchSupport::UnitsJson (18, {}));
    for (auto _ : state)
        RunToTheEnd ({ "list", "--json" });
}
BENCHMARK (BM_ListJson18Units)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_UpdateDryRunJson18Units (benchmark::State& state)
{
    Daemon daemon (BenchSupport::UnitsJson (18, {}));
    for (auto _ : state)
        RunToTheEnd ({ "update", "--dry-run", "--json" });
}
BENCHMARK (BM_UpdateDryRunJson18Units)->Unit (benchmark::kMillisecond)->UseRealTime();

// Whole updates of other units, a started line and an ended one each, up to
// the journal's bound.
std::string JournalAtTheBound()
{
    std::string text;
    for (int number = 1;; ++number)
    {
        const std::string uid = "VRX-old-" + std::to_string (number);
        const std::string update
            = R"j({"event":"started","time":"2026-12-16T19:27:12.585Z","source":"command line","mode":"standard","uid":")j" + uid
            + R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
              R"j("imageToInstall":"2.0.1 (build 3)","imageVersionWord":"0x02000103"})j"
              "\n"
              R"j({"time":"2026-12-16T19:27:16.585Z","source":"command line","mode":"standard","uid":")j"
            + uid
            + R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
              R"j("imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"","seconds":4.012})j"
              "\n";
        if (text.size() + update.size() > (size_t (1) << 20))
            return text;
        text += update;
    }
}

void BM_ListJson18UnitsJournalAtTheBound (benchmark::State& state)
{
    Daemon daemon (BenchSupport::UnitsJson (18, {}), JournalAtTheBound());
    for (auto _ : state)
        RunToTheEnd ({ "list", "--json" });
}
BENCHMARK (BM_ListJson18UnitsJournalAtTheBound)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_UpdateOneUnit (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Daemon daemon (BenchSupport::UnitsJson (1, { 1500, 2, 1000, 0 }));
        state.ResumeTiming();
        state.counters["peak_rss_MB"] = RunToTheEnd ({ "update" });
    }
}
BENCHMARK (BM_UpdateOneUnit)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);
}

BENCHMARK_MAIN();
