#pragma once

// The command line's exit statuses, as scripts test them.

namespace CommandRun
{
enum ExitStatus
{
    done = 0,
    failed = 1,          // a unit failed, has no image, or did not answer
    nothingToDo = 2,
    noUnits = 3,         // no unit service, no units, or no such --unit
    unitInUse = 4,
    usage = 64,          // the command line cannot be carried out as given
    historyUnreadable = 66,   // the history of updates cannot be read (the "cannot open input" status of sysexits)
    outputLost = 74,     // standard output could not be written (the I/O error status of sysexits)
    stopped = 130
};
}
