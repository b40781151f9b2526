#pragma once

// Runs one of the command line's commands on the update engine, without a
// window or a display: the same client, engine, unit worker and texts as the
// window, with a console presenter instead of the panel. The engine runs on
// the worker's thread; the command's thread posts commands to it and shows
// the snapshots it publishes.

#include "CommandLine/CommandArguments.h"
#include "CommandLine/ExitStatus.h"
#include "UnitAccess/UpdateClientLibrary.h"

#include <functional>
#include <memory>
#include <ostream>

namespace CommandRun
{
using ClientFactory = std::function<std::unique_ptr<Halvo_VRX_UpdateClientLibrary>()>;

// The program's entry for a command line that opens no window: runs it,
// checks that standard output took what was written, returns the exit status.
int Main (const CommandArguments& arguments);

// Runs parsed arguments (refused when they carry an error) with the given
// client; `out` takes the result (the lines, or with --json exactly one JSON
// document, whatever way the command ended), `err` the messages and the
// progress.
int Run (const CommandArguments& arguments, const ClientFactory& makeClient, std::ostream& out, std::ostream& err,
         bool terminal);
}
