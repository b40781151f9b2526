#pragma once

// The history of updates: one JSON object per line, one line per unit a run
// examined, appended by the window and by the command line alike, in the
// program's state folder:
//   Linux   $XDG_STATE_HOME/VRX Updater/history.jsonl, else ~/.local/state/VRX Updater/
//   macOS   ~/Library/Application Support/VRX Updater/history.jsonl
// Writers take an exclusive lock on the file, write a run's lines whole and
// sync them to the disk, so two programs appending at once lose nothing and
// a run is on the disk before its program goes on. What a crash leaves at the
// end (a tail of NUL bytes, a torn last line) never costs the next run's
// entries: NULs are cut off and a torn line is ended first. Past 1 MiB the
// oldest lines go: the newest whole lines within half the bound stay, always
// with the run just appended, and damaged lines go with the trim. Readers
// skip a damaged line (and a run of NULs) with a warning and read on. The
// history must be the user's own regular file with one name: a symbolic
// link, a hard link, a FIFO or another user's file is refused, never written
// through.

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

    // Appends one line per entry, each a JSON object, synced to the disk.
    // False, with the reason in `error` (naming the file), when the history
    // is refused or could not be written; nothing is half written.
    bool Append (const std::vector<juce::var>& entries, std::string& error) const;

    struct Contents
    {
        std::vector<juce::var> entries;      // oldest first
        std::vector<std::string> warnings;   // one per stretch of damaged lines, or why the history is not read
        // Why the history could not be read (also among the warnings);
        // empty when it was, or when there is none yet.
        std::string unreadable;
    };
    // Every readable entry; a missing file is an empty history.
    Contents Read() const;

    const juce::File& File() const { return file; }

private:
    juce::File file;
};

// What a run that ended leaves in the history: one entry per unit it
// examined, its "time" the moment that unit's outcome was settled, in UTC
// ("2026-12-16T19:27:16.585Z"). `source` is "window" or "command line". An
// entry's "imageInstalled" is what an updated unit now holds ("2.0.1 (build
// 3)", the file's name, "factory default").
std::vector<juce::var> HistoryEntriesOf (const RunPlan& plan, const std::string& source);
// The same for one unit of the plan.
juce::var HistoryEntryOf (const RunPlan& plan, const PlannedUnit& unit, const std::string& source);
// "standard", "file", "tb3-upgrade", "factory-reset".
const char* ModeName (UpdateMode mode);
// "0xA008" (4 digits), "0x01000007" (8 digits): how the history writes words.
juce::String HexWord (uint32_t value, int digits);

