// The program's window left open with nothing happening: the built app
// against the simulator daemon (two units, one needing the update), on the
// display the benchmark runs on. Once its summary has been shown, the pointer
// is put away from the window (argument 0) or on its middle (1, as a hand
// left on the mouse leaves it), and once it has had time to settle (longer
// than a tip stays up) the threads' context switches over five seconds are
// counted from /proc: each is a wake-up of a thread of the program.
// Goal: at most 10 a second.

#include "Support/DaemonProcess.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

// The context switches of every thread of `pid` so far, voluntary or not.
long ContextSwitches (pid_t pid)
{
    long total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/" + std::to_string (pid) + "/task", error))
    {
        std::ifstream status (task.path() / "status");
        std::string key;
        long value = 0;
        while (status >> key)
        {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")
            {
                status >> value;
                total += value;
            }
        }
    }
    return total;
}

// The app as a user starts it, with a home and a panel report of its own;
// killed and its folder removed when it goes.
class AppProcess final
{
public:
    AppProcess()
    {
        folder.createDirectory();
        folder.getChildFile ("report").createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("VRX_UPDATER_PANEL_REPORT", folder.getChildFile ("report").getFullPathName().toRawUTF8(), 1);
        char* const arguments[] = { const_cast<char*> (VRX_APP_PATH), nullptr };
        if (posix_spawn (&pid, VRX_APP_PATH, nullptr, nullptr, arguments, environ) != 0)
            pid = -1;
    }

    ~AppProcess()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    AppProcess (const AppProcess&) = delete;
    AppProcess& operator= (const AppProcess&) = delete;

    // True once the panel offers UPDATE, within `limit`.
    bool WaitForSummary (std::chrono::seconds limit) const
    {
        const auto report = folder.getChildFile ("report").getChildFile ("panel.txt");
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            if (report.loadFileAsString().contains ("updateAllButton: enabled, visible"))
                return true;
            std::this_thread::sleep_for (50ms);
        }
        return false;
    }

    pid_t pid = -1;

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-bench-app-" + juce::Uuid().toString());
};

// Puts the pointer at x, y of the screen, as a person does; the app is
// centred on a 1280 x 1024 screen.
bool MovePointer (const char* x, const char* y)
{
    char* const arguments[] = { const_cast<char*> ("xdotool"), const_cast<char*> ("mousemove"), const_cast<char*> (x),
                                const_cast<char*> (y), nullptr };
    pid_t mover = -1;
    if (posix_spawnp (&mover, "xdotool", nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    return waitpid (mover, &status, 0) == mover && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void BM_IdleWindowWakeUps (benchmark::State& state)
{
    BenchSupport::DaemonProcess daemon (
        R"({"units": [{"key": "a008", "uid": "VRX-A008-0001", "deviceId": "0xA008", "hardwareRevision": 1, "firmware": "0x01000007"},)"
        R"( {"key": "a116", "uid": "VRX-A116-0002", "deviceId": "0xA116", "hardwareRevision": 2, "firmware": "0x02000103"}]})");
    for (auto _ : state)
    {
        AppProcess app;
        if (app.pid <= 0 || ! app.WaitForSummary (30s))
        {
            state.SkipWithError ("the app did not show its summary");
            return;
        }
        if (! MovePointer (state.range (0) == 1 ? "640" : "5", state.range (0) == 1 ? "512" : "5"))
        {
            state.SkipWithError ("the pointer could not be moved (xdotool)");
            return;
        }
        std::this_thread::sleep_for (12s);
        const long before = ContextSwitches (app.pid);
        constexpr auto measured = 5s;
        std::this_thread::sleep_for (measured);
        const long after = ContextSwitches (app.pid);
        state.counters["wakeups_per_s"] = double (after - before) / double (measured.count());
    }
}
BENCHMARK (BM_IdleWindowWakeUps)->Arg (0)->Arg (1)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
}
