#pragma once

// Output that could not be written (a full disk, a closed pipe) is never lost
// in silence: once a command is done, standard output is flushed and checked,
// and when anything written there was lost the exit status says so (74) and
// standard error says why. The command itself is not stopped by it: a run
// writing a unit goes on to its end.

#include <cstdio>
#include <ostream>

namespace OutputCheck
{
// `status`, or 74 when `out` (over `file`) could not take everything written
// to it; `err` then has a line that names the status the command ended with.
int Finish (int status, std::ostream& out, std::FILE* file, std::ostream& err);
}
