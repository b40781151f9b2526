// The line the window's program leaves on standard error when it ends
// without its window: which unit was at work, what it holds now, what to do.

#include "Update/EndingWords.h"

#include <gtest/gtest.h>

namespace
{
// Each row describes the state at the end of the program, and the whole line is compared, so
// spacing and punctuation count too.
TEST (EndingWords, SayWhatBecameOfTheUnitAtWork)
{
    using Units = std::vector<std::pair<std::string, UnitOutcome>>;
    // Builds an ending from the parts a row cares about. The defaults stand for a standard update
    // that is not stuck and has nothing on its status or message line.
    const auto ending = [] (bool runUnderWay, std::string atWork, Units units, std::string status = {},
                            std::string message = {}, UpdateMode mode = UpdateMode::Standard, bool stuck = false) {
        UnitWorker::Ending made;
        made.runUnderWay = runUnderWay;
        // Empty during a run means between two units, and the line then says that no unit was
        // being written.
        made.unitAtWork = std::move (atWork);
        made.units = std::move (units);
        // Marked visible even when the text is empty; an empty text must add nothing, as in the
        // row for a file, whose line stops after the file name.
        made.view.status = { std::move (status), true };
        made.view.message = { std::move (message), true };
        // The mode decides what a finished unit is said to hold: 2.0.1 (build 3) for Standard, the
        // file's name for File, factory default for FactoryReset.
        made.mode = mode;
        made.fileName = "good.hex";
        made.stuck = stuck;
        return made;
    };
    // A pending b is reported as not started, while a pending a in the stuck row is the unit at
    // work and is reported as interrupted.
    const std::string a = "VRX-A008-0001", b = "VRX-A008-0002";
    const struct
    {
        const char* name;
        UnitWorker::Ending ending;
        // Follows the word "lost" directly, so each text brings its own first character: a
        // semicolon, a space or a comma.
        std::string line;
    } rows[] = {
        { "idle", ending (false, {}, {}), "; no update was under way." },
        { "finished, the next not started",
          ending (true, a, { { a, UnitOutcome::Updated }, { b, UnitOutcome::Pending } }, {},
                  "Power-cycle VRX-A008-0001 to start its new firmware."),
          " while VRX-A008-0001 was being updated: it was finished first and now holds 2.0.1 (build 3). Power-cycle "
          "VRX-A008-0001 to start its new firmware. VRX-A008-0002 was not started." },
        { "a file", ending (true, a, { { a, UnitOutcome::Updated } }, {}, {}, UpdateMode::File),
          " while VRX-A008-0001 was being updated: it was finished first and now holds good.hex." },
        { "a reset", ending (true, a, { { a, UnitOutcome::Reset } }, {}, {}, UpdateMode::FactoryReset),
          " while VRX-A008-0001 was being reset: it was finished first and now holds factory default." },
        { "failed", ending (true, a, { { a, UnitOutcome::Failed } }, "VRX-A008-0001: the unit went away while it was written.",
                            "It will start its factory firmware: plug it back in, then press UPDATE."),
          " while VRX-A008-0001 was being updated: VRX-A008-0001: the unit went away while it was written. It will start "
          "its factory firmware: plug it back in, then press UPDATE." },
        { "between two units",
          ending (true, {}, { { a, UnitOutcome::Updated }, { b, UnitOutcome::Pending } }, {},
                  "Power-cycle VRX-A008-0001 to start its new firmware."),
          " between two units of an update; no unit was being written. Power-cycle VRX-A008-0001 to start its new firmware. "
          "VRX-A008-0002 was not started." },
        { "stuck in a call", ending (true, a, { { a, UnitOutcome::Pending } }, {}, {}, UpdateMode::Standard, true),
          ", and VRX-A008-0001 did not answer for 15 s: the program ended without waiting for it. Its update is recorded "
          "as interrupted: power-cycle the unit, then update it again." },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (EndingWords::Line (EndingWords::displayLost, row.ending),
                   "VRXUpdater: the connection to the display was lost" + row.line);
    }
}
}
