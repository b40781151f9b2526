#pragma once

// What a run of update, factory-reset or tb3-upgrade comes to, for a script:
// its exit status, its last words and the units it did not update.

#include "Update/RunPlan.h"
#include "Update/UpdateView.h"

#include <string>

namespace RunWords
{
// 1 a unit failed, has no image or did not answer; else 4 a unit is in use;
// else 0 a unit was updated or reset; else 2 nothing needed doing; 3 an empty
// plan.
int StatusOf (const RunPlan& plan);

// The run's last words: the failure when one ended the run, else the count of
// units updated (or reset), else why nothing was done.
std::string Summary (const UpdateView& view, const RunPlan& plan);

// The units of the run that were not updated and why, one sentence each
// ("VRX-b failed: the unit went away while it was written."); empty when
// every unit examined was updated, reset, up to date or awaits its
// power-cycle.
std::string Problem (const RunPlan& plan);

// The text without its line ends.
std::string WithoutLineEnd (std::string text);

// An error about a file the window names by its name alone, with the path as
// it was given instead ("/dev/null: not a regular file"); other text as it is.
std::string AsGiven (const std::string& text, const std::string& name, const std::string& path);

// The command that does again what `command` did: "VRXUpdater update --unit VRX-a".
std::string CommandAgain (const std::string& command, const std::string& unit, const std::string& file);

// The window's advice in a terminal's words: its button becomes the command
// to run ("Power-cycle the unit, then run `VRXUpdater update` again."); a
// file that failed once the unit was erased is mended by the standard update.
std::string ForTerminal (const std::string& advice, const std::string& again, const std::string& unit);
}
