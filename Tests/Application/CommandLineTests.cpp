// The built program answers its options without a display: DISPLAY is empty
// for every run here, and each one must end by itself with the expected code
// and words.

#include "CommandLine/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with `argument` and an empty DISPLAY.
Outcome RunProgram (const std::string& argument)
{
    Outcome outcome;
    outcome.exitCode = ProgramRun::Run ({ argument }, outcome.out, outcome.err);
    return outcome;
}

TEST (CommandLine, VersionPrintsTheProgramAndFirmwareVersionsWithoutADisplay)
{
    const Outcome outcome = RunProgram ("--version");
    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.out, "VRX Updater 2.0.6, installs firmware 2.0.1 (build 3)\n"
                            "Trusts firmware packages signed by key 404A443F810D7700\n");
    EXPECT_EQ (outcome.err, "");
}

// The help names every option and every variable the program reads.
TEST (CommandLine, HelpListsTheOptionsAndTheEnvironmentWithoutADisplay)
{
    for (const char* argument : { "--help", "-h" })
    {
        SCOPED_TRACE (argument);
        const Outcome outcome = RunProgram (argument);
        EXPECT_EQ (outcome.exitCode, 0);
        EXPECT_EQ (outcome.err, "");
        EXPECT_EQ (outcome.out.rfind ("Usage: VRXUpdater [--one-block-per-tick]\n", 0), 0u) << outcome.out;
        for (const char* word : { "--version", "--help", "VRX_UNIT_SOCKET", "XDG_RUNTIME_DIR",
                                  "DBUS_SYSTEM_BUS_ADDRESS", "VRX_UPDATER_PANEL_REPORT",
                                  "VRX_UPDATER_DEBUG", "XDG_STATE_HOME", "list", "update", "factory-reset",
                                  "tb3-upgrade", "history" })
            EXPECT_NE (outcome.out.find (word), std::string::npos) << word;
    }
}

TEST (CommandLine, AnUnknownOptionIsRefusedWithoutADisplay)
{
    const Outcome outcome = RunProgram ("--versoin");
    EXPECT_EQ (outcome.exitCode, 64) << "a command line that cannot be carried out as given";
    EXPECT_EQ (outcome.out, "");
    EXPECT_EQ (outcome.err, "VRXUpdater: unknown option '--versoin' (see VRXUpdater help)\n");
}
}
