#pragma once

// The support report: one JSON document (`VRXUpdater report`, and File > Save
// Support Report... in the window, which runs that command) that says what
// the program saw and did on this machine: the program's and the carried
// firmware's versions, the operating system, whether the unit service
// answers, every unit as `list --json` gives it, the journal's records as
// `history --json` gives them with the warnings about damaged lines, the
// settings and environment that change the program's behaviour, and when it
// was made. The user's home folder is written `~` wherever it appears, so the
// file names no account.

#include "CommandLine/JsonReport.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <string>

namespace SupportReport
{
// Its default file name for the day `made` (local time): "VRX Updater report 2027-01-04.json".
juce::String DefaultFileName (juce::Time made);

// Fills the report's fields but the units: `listed` is the document `list
// --json` made of the same scan, `serviceProblem` why the unit service could
// not be asked (empty when it answered).
void Fill (JsonReport& report, const JsonReport& listed, const std::string& serviceProblem);

// `value` with every `home` in its texts (a whole folder: followed by '/' or
// by the text's end) written `~`.
juce::var WithHomeAsTilde (const juce::var& value, const juce::String& home);

// The report with its exit status, the home folder as `~`, on `out`, or
// with `output` into that file (whole or not at all: when it cannot be
// written `err` says so and the status is 74). Returns the exit status.
int Deliver (JsonReport& report, int status, const std::string& output, std::ostream& out, std::ostream& err);
}
