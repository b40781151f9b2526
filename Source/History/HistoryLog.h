#pragma once

// The history of updates: one JSON object per line, one line per unit a run
// examined, appended by the window and by the command line alike, in the
// program's state folder:
//   Linux   $XDG_STATE_HOME/VRX Updater/history.jsonl, else ~/.local/state/VRX Updater/
//   macOS   ~/Library/Application Support/VRX Updater/history.jsonl
// Writers take an exclusive lock on the file and write each line whole, so
// two programs appending at once lose nothing. Past 1 MiB the oldest half of
// the lines is dropped. A damaged line is skipped, with a warning, when read.

#include "Firmware/UpdateMode.h"
#include "Update/RunPlan.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class HistoryLog final
{
public:
    static constexpr int64_t maxBytes = int64_t (1) << 20;

    // The history file of this user.
    static juce::File DefaultFile();

    explicit HistoryLog (juce::File file);

    // Appends one line per entry, each a JSON object. False, with the reason
    // in `error`, when the file could not be written; nothing is half written.
    bool Append (const std::vector<juce::var>& entries, std::string& error) const;

    struct Contents
    {
        std::vector<juce::var> entries;      // oldest first
        std::vector<std::string> warnings;   // one per damaged line
    };
    // Every readable entry; a missing file is an empty history.
    Contents Read() const;

    const juce::File& File() const { return file; }

private:
    juce::File file;
};

// What a run that ended leaves in the history: one entry per unit it
// examined. `source` is "window" or "command line". An entry's
// "imageInstalled" is what an updated unit now holds ("2.0.1 (build 3)", the
// file's name, "factory default").
std::vector<juce::var> HistoryEntriesOf (const RunPlan& plan, const std::string& source);

