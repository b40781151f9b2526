// The window's words as a terminal says them: its button becomes the command
// to run, and a file's error names the path as it was given.

#include "CommandLine/RunWords.h"

#include <gtest/gtest.h>

namespace
{
TEST (RunWords, TheWindowsAdviceNamesTheCommandToRun)
{
    const struct
    {
        const char* advice;
        std::string again;
        const char* unit;
        const char* said;
    } cases[] = {
        { "Power-cycle the unit, then press UPDATE again.", RunWords::CommandAgain ("update", "", ""), "",
          "Power-cycle the unit, then run `VRXUpdater update` again." },
        { "Press UPDATE to update it again.", RunWords::CommandAgain ("update", "", ""), "",
          "Run `VRXUpdater update` to update it again." },
        { "It will start its factory firmware: plug it back in, then press UPDATE.",
          RunWords::CommandAgain ("factory-reset", "VRX-a", ""), "VRX-a",
          "It will start its factory firmware: plug it back in, then run `VRXUpdater factory-reset --unit VRX-a`." },
        { "Power-cycle the unit, then press UPDATE again.", RunWords::CommandAgain ("update", "VRX-a", "/srv/my image.hex"),
          "VRX-a", "Power-cycle the unit, then run `VRXUpdater update --file '/srv/my image.hex' --unit VRX-a` again." },
        // A file that failed once the unit was erased: the standard update mends it.
        { "It will start its factory firmware: press UPDATE to install 2.0.1 (build 3) on it.",
          RunWords::CommandAgain ("update", "VRX-a", "good.hex"), "VRX-a",
          "It will start its factory firmware: run `VRXUpdater update --unit VRX-a` to install 2.0.1 (build 3) on it." },
        { "Power-cycle VRX-a to start its new firmware.", "VRXUpdater update", "", "Power-cycle VRX-a to start its new firmware." },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.advice);
        EXPECT_EQ (RunWords::ForTerminal (row.advice, row.again, row.unit), row.said);
    }
}

TEST (RunWords, AFilesErrorNamesThePathAsGiven)
{
    EXPECT_EQ (RunWords::AsGiven ("null: not a regular file", "null", "/dev/null"), "/dev/null: not a regular file");
    EXPECT_EQ (RunWords::AsGiven ("No VRX units found.", "null", "/dev/null"), "No VRX units found.");
}
}
