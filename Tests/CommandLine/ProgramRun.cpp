/*
 * Starts the program under test as a child process, with its output going to temporary files, and
 * reports how it ended. The constructor spawns it, Wait or Running collects it, and both hand the
 * status to Ended, which records it and checks JSON output against its schema. A positive child
 * means a process not yet collected; -1 means there is none. Out and Err read the files, which
 * last until the destructor removes them.
 */
#include "ProgramRun.h"

#include "SchemaCheck.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace
{
// A file that cannot be opened gives an empty string, just as an empty one does.
std::string Contents (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}

ProgramRun::ProgramRun (const std::vector<std::string>& given, Output where) : arguments (given), output (where)
{
    // mkstemp writes the name it chose into the string itself, so outPath and errPath name the
    // real files from here on.
    const int out = ::mkstemp (outPath.data());
    const int err = ::mkstemp (errPath.data());

    // Both display variables are set empty and the inherited ones dropped below, so the program
    // sees no desktop even when the tests run in one.
    std::vector<std::string> environment { "DISPLAY=", "WAYLAND_DISPLAY=" };
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string (*variable).rfind ("DISPLAY=", 0) != 0 && std::string (*variable).rfind ("WAYLAND_DISPLAY=", 0) != 0)
            environment.emplace_back (*variable);
    // Pointers are taken only once the vector is complete, since adding a string could move the
    // others and leave them dangling.
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment)
        environmentPointers.push_back (variable.data());
    environmentPointers.push_back (nullptr);

    std::vector<std::string> argv { VRX_UPDATER_PROGRAM };
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (std::string& argument : argv)
        argumentPointers.push_back (argument.data());
    argumentPointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    int closedPipe[2] = { -1, -1 };
    if (output == Output::ClosedPipe && ::pipe2 (closedPipe, O_CLOEXEC) == 0)
    {
        // Nobody reads: the first write fails with EPIPE (and SIGPIPE).
        ::close (closedPipe[0]);
        posix_spawn_file_actions_adddup2 (&actions, closedPipe[1], STDOUT_FILENO);
    }
    else if (output == Output::Full)
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, err, STDERR_FILENO);
    // On failure, -1 makes Wait, Running and Signal skip the process calls.
    if (posix_spawn (&child, argv[0].c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy (&actions);
    if (closedPipe[1] >= 0)
        ::close (closedPipe[1]);
    ::close (out);
    ::close (err);
}

ProgramRun::~ProgramRun()
{
    if (child > 0)
    {
        ::kill (child, SIGKILL);
        // A killed child stays a zombie until it is waited for.
        Wait();
    }
    ::unlink (outPath.c_str());
    ::unlink (errPath.c_str());
}

// Past the limit the child is killed, but the loop goes on until waitpid has collected it, so a
// timeout comes back as 128 + 9 = 137.
int ProgramRun::Wait (std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (child > 0)
    {
        int status = 0;
        const pid_t done = ::waitpid (child, &status, WNOHANG);
        if (done == child)
        {
            Ended (status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            ::kill (child, SIGKILL);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return exitStatus;
}

// Not a mere query: if the child has ended, this collects it and runs the checks in Ended, and a
// later Wait returns the stored status.
bool ProgramRun::Running()
{
    if (child <= 0)
        return false;
    int status = 0;
    if (::waitpid (child, &status, WNOHANG) == child)
    {
        Ended (status);
        return false;
    }
    return true;
}

void ProgramRun::Ended (int status)
{
    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    // Once collected, the process id may be reused by the system, so it must not be signalled
    // again.
    child = -1;
    // --json anywhere asks for the document.
    const bool json = std::find (arguments.begin(), arguments.end(), "--json") != arguments.end();
    // Only Output::File leaves text to check, and a program ended by a signal may have stopped
    // halfway through its document.
    if (json && output == Output::File && WIFEXITED (status))
    {
        std::string line = "VRXUpdater";
        for (const std::string& argument : arguments)
            line += " " + argument;
        EXPECT_TRUE (SchemaCheck::Matches (SchemaCheck::SchemaOf (arguments), Out())) << line;
    }
}

std::string ProgramRun::Out() const
{
    return Contents (outPath);
}

std::string ProgramRun::Err() const
{
    return Contents (errPath);
}

void ProgramRun::Signal (int signal) const
{
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (child > 0)
        ::kill (child, signal);
}

int ProgramRun::Run (const std::vector<std::string>& arguments, std::string& out, std::string& err)
{
    ProgramRun run (arguments);
    const int status = run.Wait();
    // Both texts must be copied out before run goes out of scope and deletes its files.
    out = run.Out();
    err = run.Err();
    return status;
}
