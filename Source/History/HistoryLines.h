#pragma once

// The history's bytes cut into entries, for reading and for the trim, taken
// piece by piece as they are read. A newline ends a line. A run of NUL bytes
// ends one too: JSON text never holds a NUL byte, and a power loss leaves
// NULs where data never reached the disk, so whatever follows them is read
// as it was written. A line, or a piece of one between NULs, that is not one
// JSON object in UTF-8 is damaged; so is a line that holds NULs.

#include "History/HistoryJson.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class HistoryLines final
{
public:
    // Called with every readable entry in order: its text, without the
    // line's end or surrounding blanks, and its value (void when values are
    // not made).
    using Entry = std::function<void (std::string_view text, juce::var&& value)>;
    // A line, numbered from 1, that holds anything but entries; `alsoEntries`
    // when entries were read from it all the same (after a run of NULs, say).
    struct DamagedLine
    {
        int line = 0;
        bool alsoEntries = false;
    };
    // Called once for each such line.
    using Damaged = std::function<void (DamagedLine line)>;

    // Without `withValues` only the entries' texts are wanted, which is quicker.
    HistoryLines (bool withValues, Entry entry, Damaged damaged);

    // The next bytes of the history; each line is read once it is whole.
    void Add (std::string_view bytes);
    // The end of the history: a last line without its newline is read too.
    void Finish();

    // One warning per stretch of damaged lines, `lines` in ascending order:
    // "history line 3 is damaged; skipped", "history lines 5-4100 are damaged; skipped".
    // A line that also held entries is a stretch of its own, so that no
    // warning spans an entry that was read.
    static std::vector<std::string> Warnings (const std::vector<DamagedLine>& lines);

private:
    void Line (std::string_view line);

    const bool withValues;
    const Entry entry;
    const Damaged damaged;
    HistoryJson json;
    std::string unfinished;   // the start of a line that goes on in the next bytes
    int number = 0;
};
