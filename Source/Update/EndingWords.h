#pragma once

// The one line the window's program leaves on standard error when it ends
// without its window (the display went away, the system ended it) or
// without a unit that stopped answering: which unit was at work, what it
// holds now and what to do, and the units of the run left as they were.

#include "Update/UnitWorker.h"

#include <string>

namespace EndingWords
{
// Why the program ends.
inline constexpr const char* displayLost = "the connection to the display was lost";
inline constexpr const char* endedBySystem = "the system ended the program";
inline constexpr const char* quitAsked = "the program was asked to quit";

// "VRXUpdater: the connection to the display was lost while VRX-A008-0001
// was being updated: it was finished first and now holds 2.0.1 (build 3).
// Power-cycle VRX-A008-0001 to start its new firmware. VRX-A008-0002 was
// not started."
std::string Line (const std::string& cause, const UnitWorker::Ending& ending);
}
