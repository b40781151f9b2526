/*
 * Turns the command line into a running daemon: it fills a bus with units, opens a socket on that
 * bus and serves clients until a signal sets the stop flag. Units come from a saved state if there
 * is one, else from a unit file, and any error before the socket listens ends the run. After that,
 * each round of the server is followed by an attempt to save, so client changes and time-driven
 * changes reach the disk the same way. The exit status is 2 for a bad command line, 1 for a failed
 * start or a failed last save, and 0 otherwise.
 */
#include "Tool/Commands.h"

#include "Bus/UnitBus.h"
#include "Json/ControlCommands.h"
#include "Json/JsonText.h"
#include "Json/StateFolder.h"
#include "Json/StateKeeper.h"
#include "Json/UnitJson.h"
#include "Json/WholeFile.h"
#include "Server/SocketPath.h"
#include "Server/UnitServer.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <ctime>

const char* const serveHelp =
    "usage: vrx-unit-sim serve [--units FILE | --no-units] [--state DIR] [--socket PATH] [--quiet]\n"
    "\n"
    "Runs the unit simulator daemon in the foreground until SIGINT or SIGTERM.\n"
    "\n"
    "  --units FILE   the units to start with, a JSON unit file (default: the\n"
    "                 demo set " VRX_DEFAULT_UNIT_FILE ")\n"
    "  --no-units     start with no units; plug them in with `ctl plug`\n"
    "  --state DIR    keep the units and their stores in DIR: saved whenever\n"
    "                 something worth keeping changes and on exit, loaded at\n"
    "                 start instead of the unit file when DIR holds a saved state\n"
    "                 (an update under way is lost, as in a power loss). A failed\n"
    "                 save is retried every second; the exit status is 1 when\n"
    "                 the last one failed. A saved store that is missing or\n"
    "                 damaged stops the daemon at start.\n"
    "  --socket PATH  listen at PATH instead of $VRX_UNIT_SOCKET, else\n"
    "                 $XDG_RUNTIME_DIR/vrx-units.sock, else\n"
    "                 /tmp/vrx-units-<uid>/units.sock\n"
    "  --quiet        log nothing to standard error\n"
    "  -h, --help     show this text\n"
    "\n"
    "The socket's folder is created 0700 when missing, the socket is 0600, and\n"
    "only the daemon's own user and root may connect; at most 64 clients at a\n"
    "time, and one that holds nothing and sends nothing for 30 s is dropped.\n"
    "\n"
    "A unit file is {\"units\": [UNIT, ...]}, each UNIT an object with\n"
    "  \"key\"                  the unit's name in `ctl` (default: its uid)\n"
    "  \"uid\"                  the service's \"device UID\" (none when left out)\n"
    "  \"deviceId\"             the parent's \"device-id\", e.g. \"0xA008\" (none when left out)\n"
    "  \"hardwareRevision\"     register 0x00C bits 4-19 (default 0)\n"
    "  \"hardwareSubRevision\"  register 0x00C bits 0-3 (default 0)\n"
    "  \"firmware\"             register 0x000 (default \"0x01000007\")\n"
    "  \"secondaryVersion\"     register 0x004 (default 0)\n"
    "  \"eraseMs\"              how long an erase takes (default 1500)\n"
    "  \"notReadyMs\"           how long the unit is busy after each block (default 2)\n"
    "  \"finaliseMs\"           how long the unit takes to check and commit an image (default 1000)\n"
    "  \"faults\"               {\"failingReads\": [\"0x700\", ...], \"eraseError\": \"0x00040000\",\n"
    "                         \"neverReady\", \"finaliseNeverFinishes\", \"finaliseFails\",\n"
    "                         \"noDeviceUid\", \"noDeviceId\": true, \"vanishAfterBlocks\": N,\n"
    "                         \"replyDelayMs\": N, \"refuseOpen\": \"0xE00002E2\",\n"
    "                         \"goneAnswer\": \"0xE00002D9\"}\n"
    "                         (see `ctl --help` for their meaning)\n"
    "Numbers may be JSON numbers or strings, \"0x\" for hexadecimal.\n";

namespace
{
// Written by the signal handler and read by the serving loop, hence volatile and of the one
// integer type that the language lets a plain handler write. Nothing sets it back to 0, so a later
// RunServe in the same process would skip its loop.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop (int)
{
    stopRequested = 1;
}

// Called once the socket listens. Until then SIGINT and SIGTERM keep their default action and end
// the process at once, before there is anything to save.
void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: poll() returns at once
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    // A client that closes its end early would otherwise kill the daemon on the next write;
    // ignored, the write fails with EPIPE instead.
    std::signal (SIGPIPE, SIG_IGN);
}

// An empty string carries meaning in each field: no units for unitFile, no saving for stateFolder,
// and the default path, filled in by RunServe, for socketPath.
struct ServeOptions
{
    juce::String unitFile = VRX_DEFAULT_UNIT_FILE;
    juce::String stateFolder;
    std::string socketPath;
    bool quiet = false;
};

// Returns false (after saying why) on a bad command line; `exitCode` tells how to leave.
bool ParseOptions (const std::vector<std::string>& arguments, ServeOptions& options, int& exitCode)
{
    // Arguments are taken left to right and the last one wins: `--no-units --units a.json` loads
    // a.json, the reverse order loads nothing.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // Advances the loop's own index, so the value is not read again as an option. Whatever
        // follows is taken as it stands: `--units --quiet` names a file called --quiet.
        auto value = [&] () -> const std::string* {
            return i + 1 < arguments.size() ? &arguments[++i] : nullptr;
        };
        // Leaves at once, so later arguments are not checked, while a bad one before it has
        // already ended with status 2.
        if (argument == "-h" || argument == "--help")
        {
            std::fputs (serveHelp, stdout);
            exitCode = 0;
            return false;
        }
        if (argument == "--no-units")
            options.unitFile = {};
        else if (argument == "--quiet")
            options.quiet = true;
        else if (argument == "--units" || argument == "--state" || argument == "--socket")
        {
            const std::string* v = value();
            if (v == nullptr)
            {
                std::fprintf (stderr, "vrx-unit-sim serve: %s needs a value\n", argument.c_str());
                exitCode = 2;
                return false;
            }
            if (argument == "--units")
                options.unitFile = juce::String (*v);
            else if (argument == "--state")
                options.stateFolder = juce::String (*v);
            else
                options.socketPath = *v;
        }
        else
        {
            std::fprintf (stderr, "vrx-unit-sim serve: unknown option '%s' (see --help)\n", argument.c_str());
            exitCode = 2;
            return false;
        }
    }
    return true;
}

// An absolute path comes back unchanged and a relative one is resolved against the working
// directory, since juce::File itself expects a full path.
juce::File Absolute (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Returns an empty string on success, else the message to print. Units plugged before a failure
// stay on the bus, which does no harm because the caller then exits.
juce::String LoadUnits (const ServeOptions& options, StateFolder& state, UnitBus& bus)
{
    if (options.stateFolder.isNotEmpty())
    {
        // Done before looking for a saved state, so a folder that cannot be used stops the daemon
        // at start and not at its first save.
        if (auto error = state.PrepareForWriting(); error.isNotEmpty())
            return error;
        // From the second start on the saved state wins and the unit file is not even opened, so
        // edits to that file have no effect while the state exists.
        if (state.Exists())
            return state.Load (bus);
    }
    // Tested after the saved state, so --no-units still brings back saved units.
    if (options.unitFile.isEmpty())
        return {};

    const juce::File file = Absolute (options.unitFile);
    std::string text;
    if (auto error = ReadWholeFile (file.getFullPathName().toStdString(), JsonText::maxSize, text); ! error.empty())
        return juce::String (error);
    juce::String json;
    if (! JsonText::ToText (text, json))
        return file.getFullPathName() + ": not UTF-8 text";
    std::vector<UnitDescription> units;
    if (auto error = UnitJson::ParseUnitFile (json, units); error.isNotEmpty())
        return file.getFullPathName() + ": " + error;
    for (auto& unit : units)
        if (auto error = bus.Plug (unit); ! error.empty())
            return file.getFullPathName() + ": " + juce::String (error);
    return {};
}

void Log (const std::string& text)
{
    // The stamp takes eight characters and a terminating zero.
    char stamp[16];
    const std::time_t now = std::time (nullptr);
    std::strftime (stamp, sizeof stamp, "%H:%M:%S", std::localtime (&now));
    std::fprintf (stderr, "%s vrx-unit-sim: %s\n", stamp, text.c_str());
}
}

int RunServe (const std::vector<std::string>& arguments)
{
    ServeOptions options;
    int exitCode = 0;
    if (! ParseOptions (arguments, options, exitCode))
        return exitCode;
    if (options.socketPath.empty())
        options.socketPath = DefaultSocketPath();

    // Declared before the bus and the server that are given it, so it is destroyed after them. The
    // number passed to the bus puts the low 20 bits of the time above 11 lower bits: 5 gives 10241
    // and the next second 12289, 2048 apart, and the last bit keeps it from being 0.
    SteadySimClock clock;
    // Service ids differ from one daemon run to the next, so a stale handle
    // held across a restart finds nothing.
    UnitBus bus (clock, (uint32_t (std::time (nullptr)) & 0xFFFFF) << 11 | 1);
    // Without --state this names the working directory; the tests for an empty stateFolder in
    // LoadUnits and below keep it from being loaded or saved to.
    StateFolder state (Absolute (options.stateFolder));
    if (auto error = LoadUnits (options, state, bus); error.isNotEmpty())
    {
        std::fprintf (stderr, "vrx-unit-sim serve: %s\n", error.toRawUTF8());
        return 1;
    }

    // Empty when quiet, so each use here tests it first. Error messages are printed directly and
    // do not depend on it.
    const UnitServer::Log log = options.quiet ? UnitServer::Log {} : UnitServer::Log (Log);
    UnitServer server (bus, clock, [&bus] (const UnitWire::Control& request) { return RunControlCommand (bus, request); }, log);
    // The folder has to exist before a socket can be bound inside it, and Listen is skipped if
    // that failed.
    std::string error = PrepareSocketFolder (options.socketPath);
    if (error.empty())
        error = server.Listen (options.socketPath);
    if (! error.empty())
    {
        std::fprintf (stderr, "vrx-unit-sim serve: %s\n", error.c_str());
        return 1;
    }
    InstallStopHandlers();
    if (log)
        log ("serving " + std::to_string (bus.Slots().size()) + " units at " + options.socketPath);

    StateKeeper keeper (state, bus);
    juce::String lastSaveError;
    // A failed save is retried every round; it is reported once, and again
    // when it succeeds.
    auto saveIfChanged = [&] {
        if (options.stateFolder.isEmpty())
            return;
        const juce::String saveError = keeper.SaveIfChanged();
        // Compares with the previous round, so a changed message is printed too: failures A, A, B
        // and then a success print A, B and the line below.
        if (saveError.isNotEmpty() && saveError != lastSaveError)
            std::fprintf (stderr, "vrx-unit-sim serve: %s (trying again)\n", saveError.toRawUTF8());
        else if (saveError.isEmpty() && lastSaveError.isNotEmpty())
            std::fprintf (stderr, "vrx-unit-sim serve: the state is saved again\n");
        lastSaveError = saveError;
    };

    while (stopRequested == 0)
    {
        // The wait is bounded so that a failed save gets its next try even when no client sends
        // anything.
        server.RunOnce (1000);
        saveIfChanged();
    }
    // Covers a stop that came before the first round, and gives a failed save one more try before
    // the exit status is decided.
    saveIfChanged();
    if (log)
        log ("stopped");
    if (keeper.LastSaveFailed())
    {
        std::fprintf (stderr, "vrx-unit-sim serve: the last save of the state failed: %s\n", lastSaveError.toRawUTF8());
        return 1;
    }
    return 0;
}
