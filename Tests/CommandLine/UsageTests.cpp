// Command lines that are refused, or answered, before any unit is looked at:
// no display is needed and none is opened, the exit status is 0 or 64, and
// with --json anywhere standard output holds exactly one document (checked
// against its schema by ProgramRun) whose `command` and `error` say what was
// understood; without --json the refusal is one line on standard error.

#include "ProgramRun.h"

#include "SimulatorHarness.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const std::string null = "\x01";   // a field that must be null

struct Case
{
    std::vector<std::string> arguments;
    int exitStatus = 0;
    std::string command = null;   // the document's `command` (--json), else unused
    std::string error = null;     // the document's `error`; without --json the line on standard error
    std::string said = "";        // the start of standard output (text), or of the document's `help`
};

std::vector<Case> Cases()
{
    const std::string seeHelp = " (see VRXUpdater help)";
    const std::string windowOption = "--one-block-per-tick is the window's option; a command takes its options after it"
                                     " (see VRXUpdater update --help)";
    const std::string version = "VRX Updater 2.0.6, installs firmware 2.0.1 (build 3)\n"
                                "Trusts firmware packages signed by key 404A443F810D7700\n";
    return {
        // --json anywhere: one document, also for a refusal.
        { { "--json" }, 64, null, "--json goes with a command: VRXUpdater COMMAND --json" + seeHelp },
        { { "--bogus", "--json" }, 64, null, "unknown option '--bogus'" + seeHelp },
        { { "-", "--json" }, 64, null, "unknown option '-'" + seeHelp },
        { { "update", "--unit", "--json" }, 64, "update", "update: --unit needs a value" },
        { { "upgrade", "--json" }, 64, null, "unknown command 'upgrade'" + seeHelp },
        { { "--help", "--json" }, 0, "help", null, "Usage: VRXUpdater [--one-block-per-tick]\n" },
        { { "--json", "--help" }, 0, "help", null, "Usage: VRXUpdater [--one-block-per-tick]\n" },
        { { "help", "--json" }, 0, "help", null, "Usage: VRXUpdater [--one-block-per-tick]\n" },
        { { "help", "update", "--json" }, 0, "help", null, "Usage: VRXUpdater update " },
        { { "--help", "list", "--json" }, 0, "list", null, "Usage: VRXUpdater list " },
        { { "help", "upgrade", "--json" }, 64, "help", "help: unknown command 'upgrade'" + seeHelp },
        { { "--version", "--json" }, 0, "version", null },
        { { "version", "--json" }, 0, "version", null },
        { { "version", "--all", "--json" }, 64, "version", "version: unknown option '--all'" + seeHelp },
        // A window option with a command would open the window and leave the
        // script waiting.
        { { "--one-block-per-tick", "update", "--json" }, 64, "update", windowOption },
        { { "--one-block-per-tick", "update" }, 64, "", "VRXUpdater: " + windowOption + "\n" },
        // Unknown short options are refused as long ones are.
        { { "-v" }, 64, "", "VRXUpdater: unknown option '-v'" + seeHelp + "\n" },
        { { "-x" }, 64, "", "VRXUpdater: unknown option '-x'" + seeHelp + "\n" },
        { { "-q" }, 64, "", "VRXUpdater: unknown option '-q'" + seeHelp + "\n" },
        { { "--bogus" }, 64, "", "VRXUpdater: unknown option '--bogus'" + seeHelp + "\n" },
        // help and version are commands, as --help and --version are options.
        { { "help" }, 0, "", "", "Usage: VRXUpdater [--one-block-per-tick]\n" },
        { { "help", "history" }, 0, "", "", "Usage: VRXUpdater history [--json]\n" },
        { { "version" }, 0, "", "", version },
        { { "--version" }, 0, "", "", version },
    };
}

class Usage : public testing::Test
{
protected:
    // No unit service: a command line refused here must not need one.
    Usage() { setenv ("VRX_UNIT_SOCKET", (folder.path + "/nobody.sock").c_str(), 1); }
    ~Usage() override { unsetenv ("VRX_UNIT_SOCKET"); }

    PlatformTest::TemporaryFolder folder;
};

TEST_F (Usage, EveryCommandLineIsAnsweredOrRefusedInTheContract)
{
    for (const Case& row : Cases())
    {
        std::string line = "VRXUpdater";
        for (const std::string& argument : row.arguments)
            line += " " + argument;
        SCOPED_TRACE (line);
        ProgramRun run (row.arguments);
        EXPECT_EQ (run.Wait(), row.exitStatus) << run.Err();
        const bool json = std::find (row.arguments.begin(), row.arguments.end(), "--json") != row.arguments.end();
        if (! json)
        {
            EXPECT_EQ (run.Out().rfind (row.said, 0), 0u) << run.Out();
            EXPECT_EQ (run.Err(), row.error == null ? "" : row.error);
            if (row.exitStatus != 0)
            {
                EXPECT_EQ (run.Out(), "");
            }
            continue;
        }

        juce::var document;
        ASSERT_TRUE (juce::JSON::parse (juce::String (run.Out()), document).wasOk()) << run.Out();
        EXPECT_EQ (int (document["exitStatus"]), row.exitStatus);
        EXPECT_EQ (document["command"], row.command == null ? juce::var() : juce::var (juce::String (row.command)));
        EXPECT_EQ (document["error"], row.error == null ? juce::var() : juce::var (juce::String (row.error)));
        if (! row.said.empty())
        {
            EXPECT_TRUE (document["help"].toString().startsWith (juce::String (row.said))) << document["help"].toString();
        }
        if (row.command == "version" && row.error == null)
        {
            EXPECT_EQ (document["version"].toString(), "2.0.6");
            EXPECT_EQ (document["firmware"].toString(), "2.0.1 (build 3)");
        }
        // The refusal's line is on standard error all the same.
        if (row.error != null)
        {
            EXPECT_EQ (run.Err(), "VRXUpdater: " + row.error + "\n");
        }
    }
}
}
