// The support report as a user in trouble makes it (`VRXUpdater report`,
// which File > Save Support Report... runs too): one document the schema
// accepts, with the units as `list --json` gives them and the journal of the
// runs made, in which the user's home folder never appears.

#include "CommandLineUnits.h"
#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"
#include "Support/SampleJournal.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>

namespace
{
using namespace CommandLineUnits;

// A home folder of the test's own, deep enough that its path is in no other
// text by chance, holding the history (no XDG_STATE_HOME) and a settings
// file that asks for one block per tick.
class SupportReport : public testing::Test
{
protected:
    SupportReport()
    {
        std::filesystem::create_directories (home + "/.config/VRXStatus");
        std::ofstream (home + "/.config/VRXStatus/VRX Updater.settings")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"version\" val=\"131078\"/>\n"
               "  <VALUE name=\"oneBlockPerTick\" val=\"1\"/>\n</PROPERTIES>\n";
    }

    std::string HistoryFile() const { return home + "/.local/state/VRX Updater/history.jsonl"; }

    // The report on standard output, checked against its schema and for the home folder.
    juce::var Report (const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments { "report", "--wait", "2" };
        arguments.insert (arguments.end(), options.begin(), options.end());
        std::string out, err;
        EXPECT_EQ (ProgramRun::Run (arguments, out, err), 0) << err;
        EXPECT_TRUE (SchemaCheck::Matches ("report.schema.json", out));
        EXPECT_TRUE (SchemaCheck::Matches ("command-line.schema.json", out));
        EXPECT_EQ (out.find (home), std::string::npos) << out;
        return juce::JSON::parse (juce::String (out));
    }

    PlatformTest::TemporaryFolder folder;
    const std::string home = folder.path + "/home-of-a-user";
    ScopedVariable homeVariable { "HOME", home };
    // Not absolute: the history is kept under the home folder.
    ScopedVariable noStateHome { "XDG_STATE_HOME", "" };
};

TEST_F (SupportReport, HoldsTheUnitsAndTheJournalOfARun)
{
    SimulatorHarness daemon ({ old008, current116 });
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "update" }, out, err), 0) << err;
    ASSERT_EQ (ProgramRun::Run ({ "list", "--json" }, out, err), 0) << err;
    const juce::var listed = juce::JSON::parse (juce::String (out));

    const juce::var report = Report();
    EXPECT_EQ (report["command"].toString(), "report");
    EXPECT_EQ (report["program"]["version"].toString(), "2.0.6");
    EXPECT_EQ (report["program"]["firmware"].toString(), "2.0.1 (build 3)");
    EXPECT_EQ (report["unitService"]["state"].toString(), "answering");
    // The units as list --json gives them: the updated one awaits its power-cycle.
    EXPECT_EQ (juce::JSON::toString (report["units"]), juce::JSON::toString (listed["units"]));
    EXPECT_EQ (report["summary"], listed["summary"]);
    // The run in the journal, as history --json gives it.
    const juce::var entries = report["history"]["entries"];
    ASSERT_EQ (entries.size(), 2);
    // Newest first: the unit the run examined last comes first.
    EXPECT_EQ (entries[1]["uid"].toString(), "VRX-a");
    EXPECT_EQ (entries[1]["outcome"].toString(), "updated");
    EXPECT_EQ (entries[1]["state"].toString(), "awaiting power-cycle");
    EXPECT_EQ (entries[0]["outcome"].toString(), "up to date");
    EXPECT_EQ (report["history"]["file"].toString(), "~/.local/state/VRX Updater/history.jsonl");
    EXPECT_EQ (report["settings"]["file"].toString(), "~/.config/VRXStatus/VRX Updater.settings");
    EXPECT_TRUE (bool (report["settings"]["oneBlockPerTick"]));
    EXPECT_EQ (report["settings"]["environment"]["VRX_UNIT_SOCKET"].toString(), juce::String (daemon.SocketPath()));
}

// Without the unit service the report is made all the same and says why no
// unit could be asked; the journal's damaged lines are warned about in it.
TEST_F (SupportReport, SaysWhyNoUnitCouldBeAskedAndWhatIsDamagedInTheJournal)
{
    ScopedVariable noSimulator { "VRX_UNIT_SOCKET", folder.path + "/no-simulator.sock" };
    std::filesystem::create_directories (home + "/.local/state/VRX Updater");
    std::ofstream (HistoryFile()) << SampleJournal::Text();
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
    const juce::var history = juce::JSON::parse (juce::String (out));

    const juce::var report = Report();
    EXPECT_EQ (report["unitService"]["state"].toString(), "not reachable");
    EXPECT_EQ (report["unitService"]["problem"].toString(), "not running");
    EXPECT_EQ (report["summary"].toString(), "Cannot reach the VRX unit service (not running).");
    EXPECT_EQ (report["units"].size(), 0);
    EXPECT_EQ (juce::JSON::toString (report["history"]["entries"]), juce::JSON::toString (history["entries"]));
    ASSERT_EQ (report["history"]["warnings"].size(), 1);
    EXPECT_EQ (report["history"]["warnings"][0].toString(), "history line 8 is damaged; skipped");
}

// --output puts the same document into the file, written whole; a file that
// cannot be written is said, with the output status, and nothing is left.
TEST_F (SupportReport, GoesIntoTheFileNamedAndSaysWhenItCannot)
{
    ScopedVariable noSimulator { "VRX_UNIT_SOCKET", folder.path + "/no-simulator.sock" };
    const std::string file = folder.path + "/report.json";
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "report", "--output", file }, out, err), 0) << err;
    EXPECT_EQ (out, "");
    std::ifstream written (file);
    const std::string text ((std::istreambuf_iterator<char> (written)), std::istreambuf_iterator<char>());
    EXPECT_TRUE (SchemaCheck::Matches ("report.schema.json", text));
    EXPECT_EQ (text.find (home), std::string::npos);

    const std::string nowhere = folder.path + "/no-such-folder/report.json";
    EXPECT_EQ (ProgramRun::Run ({ "report", "--output", nowhere }, out, err), 74);
    EXPECT_NE (err.find ("report: cannot write " + nowhere), std::string::npos) << err;
    EXPECT_FALSE (std::filesystem::exists (folder.path + "/no-such-folder"));
}
}
