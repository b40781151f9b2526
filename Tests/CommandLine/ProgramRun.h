#pragma once

// The built program run as a subprocess, as a script or a device-management
// tool runs it: no display, standard output and error into files (so neither
// pipe can fill up and stall it), the environment of the test otherwise.
// A run with --json that exits (rather than being killed) must have printed
// one document its command's published schema accepts: every such run of
// every test is checked, and a test fails where one is not.

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

class ProgramRun final
{
public:
    enum class Output
    {
        File,         // standard output kept, as Out() reads it
        ClosedPipe,   // a pipe whose reader has gone (`| head -n1` after its line)
        Full          // /dev/full: every write fails for want of space
    };

    // Starts the program with `arguments`.
    explicit ProgramRun (const std::vector<std::string>& arguments, Output output = Output::File);
    ~ProgramRun();
    ProgramRun (const ProgramRun&) = delete;
    ProgramRun& operator= (const ProgramRun&) = delete;

    // Waits for the end (killed after `limit`); the exit status, 128 plus the
    // signal's number when a signal ended it (as a shell says), or -1.
    int Wait (std::chrono::seconds limit = std::chrono::seconds (60));

    // What the program wrote so far.
    std::string Out() const;
    std::string Err() const;

    void Signal (int signal) const;
    bool Running();

    // Starts, waits and returns the exit status.
    static int Run (const std::vector<std::string>& arguments, std::string& out, std::string& err);

private:
    // The child has ended with `status` (from waitpid).
    void Ended (int status);

    const std::vector<std::string> arguments;
    const Output output;
    std::string outPath = "/tmp/vrx-program-out-XXXXXX";
    std::string errPath = "/tmp/vrx-program-err-XXXXXX";
    pid_t child = -1;
    int exitStatus = -1;
};
