// The built program answers its options without a display: DISPLAY is empty
// for every run here, and each one must end by itself with the expected code
// and words.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace
{
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll (int descriptor)
{
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read (descriptor, chunk, sizeof chunk)) > 0;)
        text.append (chunk, size_t (got));
    ::close (descriptor);
    return text;
}

// Runs the program with `argument` and an empty DISPLAY; standard output and
// error go to files, so that neither pipe can fill up and stall it.
Outcome RunProgram (const std::string& argument)
{
    char outPath[] = "/tmp/vrx-commandline-out-XXXXXX";
    char errPath[] = "/tmp/vrx-commandline-err-XXXXXX";
    const int out = ::mkstemp (outPath);
    const int err = ::mkstemp (errPath);

    std::vector<std::string> environment { "DISPLAY=", "WAYLAND_DISPLAY=" };
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string (*variable).rfind ("DISPLAY=", 0) != 0 && std::string (*variable).rfind ("WAYLAND_DISPLAY=", 0) != 0)
            environment.emplace_back (*variable);
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment)
        environmentPointers.push_back (variable.data());
    environmentPointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, err, STDERR_FILENO);
    std::string program = VRX_UPDATER_PROGRAM;
    std::string argumentCopy = argument;
    char* const arguments[] = { program.data(), argumentCopy.data(), nullptr };
    pid_t child = -1;
    Outcome outcome;
    if (posix_spawn (&child, program.c_str(), &actions, nullptr, arguments, environmentPointers.data()) == 0)
    {
        int status = 0;
        ::waitpid (child, &status, 0);
        outcome.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    posix_spawn_file_actions_destroy (&actions);

    ::lseek (out, 0, SEEK_SET);
    ::lseek (err, 0, SEEK_SET);
    outcome.out = ReadAll (out);
    outcome.err = ReadAll (err);
    ::unlink (outPath);
    ::unlink (errPath);
    return outcome;
}

TEST (CommandLine, VersionPrintsTheProgramAndFirmwareVersionsWithoutADisplay)
{
    const Outcome outcome = RunProgram ("--version");
    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.out, "VRX Updater 2.0.6, installs firmware 2.0.1 (build 3)\n");
    EXPECT_EQ (outcome.err, "");
}

// The help names every option and every variable the program reads.
TEST (CommandLine, HelpListsTheOptionsAndTheEnvironmentWithoutADisplay)
{
    for (const char* argument : { "--help", "-h" })
    {
        SCOPED_TRACE (argument);
        const Outcome outcome = RunProgram (argument);
        EXPECT_EQ (outcome.exitCode, 0);
        EXPECT_EQ (outcome.err, "");
        EXPECT_EQ (outcome.out.rfind ("Usage: VRXUpdater [--version | --help]\n", 0), 0u) << outcome.out;
        for (const char* word : { "--version", "--help", "VRX_UNIT_SOCKET", "XDG_RUNTIME_DIR",
                                  "DBUS_SYSTEM_BUS_ADDRESS", "VRX_UPDATER_PANEL_REPORT",
                                  "VRX_UPDATER_DEBUG" })
            EXPECT_NE (outcome.out.find (word), std::string::npos) << word;
    }
}

TEST (CommandLine, AnUnknownOptionIsRefusedWithoutADisplay)
{
    const Outcome outcome = RunProgram ("--versoin");
    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_EQ (outcome.out, "");
    EXPECT_EQ (outcome.err, "VRXUpdater: unknown option '--versoin' (see --help)\n");
}
}
