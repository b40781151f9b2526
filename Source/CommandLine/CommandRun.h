#pragma once

// Runs one of the command line's commands on the update engine, without a
// window or a display: the same client, engine and texts as the window, with
// a console presenter instead of the panel.

#include "CommandLine/CommandArguments.h"
#include "UnitAccess/UpdateClientLibrary.h"

#include <functional>
#include <memory>
#include <ostream>

namespace CommandRun
{
enum ExitStatus
{
    done = 0,
    failed = 1,
    nothingToDo = 2,     // also: the command line cannot be carried out as given
    noUnits = 3,
    unitInUse = 4,
    stopped = 130
};

using ClientFactory = std::function<std::unique_ptr<Halvo_VRX_UpdateClientLibrary>()>;

// The program's entry for a command: parses, runs, returns the exit status.
int Main (int argc, const char* const argv[]);

// Runs parsed arguments with the given client; `out` takes the result (the
// lines, or the JSON document), `err` the messages and the progress.
int Run (const CommandArguments& arguments, const ClientFactory& makeClient, std::ostream& out, std::ostream& err,
         bool terminal);
}
