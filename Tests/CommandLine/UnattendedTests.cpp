// The command line against the unit simulator, as a script runs it: no
// display, the exit status, the lines a user reads, and the JSON document
// (parsed, not compared as text). Every run lands in the history.

#include "CommandLineUnits.h"
#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "Firmware/Package/PackageTestSupport.h"
#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"
#include "Support/SmallImage.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace
{
using namespace CommandLineUnits;

// A state folder of the test's own for the history, removed at the end;
// every line the runs wrote there is a journal line of the schema.
class CommandLineRun : public testing::Test
{
protected:
    // ProgramRun copies the environment of the test when it starts the program, so the variable
    // has to be set before the first run. Each test gets its own folder, so the history starts
    // empty.
    CommandLineRun() { setenv ("XDG_STATE_HOME", (folder.path + "/state").c_str(), 1); }
    ~CommandLineRun() override { unsetenv ("XDG_STATE_HOME"); }

    void TearDown() override { EXPECT_TRUE (SchemaCheck::JournalLines (folder.path + "/state/VRX Updater/history.jsonl")); }

    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the path is returned.
    std::string WriteImage (const std::string& name, const std::string& text)
    {
        const std::string path = folder.path + "/" + name;
        std::ofstream (path, std::ios::binary) << text;
        return path;
    }

    PlatformTest::TemporaryFolder folder;
};

// One command to the simulator, sent before the program starts. The argument is JSON for SetFaults
// and empty for Hold.
struct Fault
{
    std::string key;
    ControlCommand command;
    std::string argument;
};

// One run of the program and what it must leave: the exit status, the text for the user and the
// outcome of each unit listed in the JSON document.
struct Row
{
    const char* name;
    std::vector<UnitDescription> units;
    std::vector<Fault> faults;
    std::vector<std::string> arguments;   // "FILE" stands for a small valid image, "BAD" for a damaged one
    int exitStatus;
    std::string summary;
    std::map<std::string, std::string> outcomes;   // uid -> outcome
    std::string error;                              // of the failed unit, if any
};

std::vector<Row> Rows()
{
    using C = ControlCommand;
    UnitDescription tb3 = Unit ("c", 0xA016, 1, carried);
    return {
        { "UpdatesTheUnitThatNeedsIt", { old008, current116 }, {}, { "update", "--json" }, 0, "1 of 2 units updated.",
          { { "VRX-a", "updated" }, { "VRX-b", "up to date" } }, "" },
        { "NothingToDo", { current116 }, {}, { "update", "--json" }, 2, "Unit is up to date.", { { "VRX-b", "up to date" } }, "" },
        { "HeldByAnotherApplication", { old008, current116 }, { { "a", C::Hold, "" } }, { "update", "--json" }, 4,
          "VRX-a is in use by another application.", { { "VRX-a", "not reached" }, { "VRX-b", "up to date" } }, "" },
        // A driver that says "busy" for a held unit: in use all the same.
        { "DriverAnswersBusy", { old008, current116 }, { { "a", C::SetFaults, R"({"refuseOpen": "0xE00002D5"})" } },
          { "update", "--json" }, 4, "VRX-a is in use by another application.",
          { { "VRX-a", "not reached" }, { "VRX-b", "up to date" } }, "" },
        // A refusal of no known meaning is said with its code, as the driver gave it.
        { "DriverRefusesOpen", { old008, current116 }, { { "a", C::SetFaults, R"({"refuseOpen": "0xE00002BC"})" } },
          { "update", "--json" }, 1, "VRX-a cannot be opened: the driver refused to open the unit (error e00002bc).",
          { { "VRX-a", "not reached" }, { "VRX-b", "up to date" } }, "" },
        // A failure ends the run: the next unit is not examined ("pending").
        { "EraseError", { old008 }, { { "a", C::SetFaults, R"({"eraseError": "0x00400000"})" } }, { "update", "--json" }, 1,
          "VRX-a: the erase failed (status 00400000).", { { "VRX-a", "failed" } }, "the erase failed (status 00400000)" },
        // A unit passed over before the failure keeps its reason beside it.
        { "FailureAfterAHeldUnit", { old008, Unit ("c", 0xA016, 1, 0x02000102) },
          { { "a", C::Hold, "" }, { "c", C::SetFaults, R"({"eraseError": "0x00400000"})" } }, { "update", "--json" }, 1,
          "VRX-c: the erase failed (status 00400000). VRX-a is in use by another application.",
          { { "VRX-a", "not reached" }, { "VRX-c", "failed" } }, "the erase failed (status 00400000)" },
        { "FinaliseFails", { old008 }, { { "a", C::SetFaults, R"({"finaliseFails": true})" } }, { "update", "--json" }, 1,
          "VRX-a: the unit did not accept the firmware when finalizing: error (00020000).", { { "VRX-a", "failed" } }, "the unit did not accept the firmware when finalizing: error (00020000)" },
        { "UnitLost", { old008, current116 }, { { "a", C::SetFaults, R"({"vanishAfterBlocks": 5})" } }, { "update", "--json" }, 1,
          "VRX-a: the unit went away while it was written.", { { "VRX-a", "failed" } }, "the unit went away while it was written" },
        { "NeverReady", { old008 }, { { "a", C::SetFaults, R"({"neverReady": true})" } }, { "update", "--json" }, 1,
          "VRX-a: the unit was not ready for data for 10 s.", { { "VRX-a", "failed" } }, "the unit was not ready for data for 10 s" },
        { "NoImageFits", { Unit ("d", 0xB001, 1, 0x01000007) }, {}, { "update", "--json" }, 1,
          "No firmware in this program fits VRX-d.", { { "VRX-d", "no image" } }, "" },
        { "FileToTheNamedUnit", { old008, current116 }, {}, { "update", "--file", "FILE", "--unit", "VRX-b", "--json" }, 0,
          "1 of 1 unit updated.", { { "VRX-b", "updated" } }, "" },
        // The old pace, one block per 100 ms: the same run, only slower.
        { "OneBlockPerTick", { current116 }, {}, { "update", "--file", "FILE", "--one-block-per-tick", "--json" }, 0,
          "1 of 1 unit updated.", { { "VRX-b", "updated" } }, "" },
        { "FactoryReset", { current116 }, {}, { "factory-reset", "--unit", "VRX-b", "--json" }, 0, "1 of 1 unit reset.",
          { { "VRX-b", "reset" } }, "" },
        { "Tb3Upgrade", { tb3, Unit ("e", 0xA116, 2, 0x02000104) }, {}, { "tb3-upgrade", "--json" }, 0, "1 of 2 units updated.",
          { { "VRX-c", "updated" }, { "VRX-e", "up to date" } }, "" },
    };
}

TEST_F (CommandLineRun, UpdateRunsEveryCaseToItsExitStatusAndJson)
{
    const std::string image = WriteImage ("small.mcs", TestImages::SmallImageHex (0xA116, 2, 0x02000104, 3000));
    for (const Row& row : Rows())
    {
        SCOPED_TRACE (row.name);
        PlatformTest::ScopedReplyTimeout shortWait (200ms);
        SimulatorHarness daemon (row.units);
        for (const Fault& fault : row.faults)
            ASSERT_EQ (daemon.Control (fault.command, fault.key, fault.argument), "");
        std::vector<std::string> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back (argument == "FILE" ? image : argument);

        std::string out, err;
        EXPECT_EQ (ProgramRun::Run (arguments, out, err), row.exitStatus) << err;
        const juce::var document = juce::JSON::parse (juce::String (out));
        ASSERT_TRUE (document.isObject()) << "standard output is one JSON document:\n" << out;
        EXPECT_EQ (int (document["exitStatus"]), row.exitStatus);
        const bool updated = row.exitStatus == 0;
        EXPECT_EQ (bool (document["powerCycleNeeded"]), updated);
        // The run's last words: the failure when one ended it.
        EXPECT_EQ (document["summary"].toString(), juce::String (row.summary));

        std::map<std::string, std::string> outcomes;
        for (const juce::var& unit : *document["units"].getArray())
        {
            outcomes[unit["uid"].toString().toStdString()] = unit["outcome"].toString().toStdString();
            if (unit["outcome"].toString() == "failed")
            {
                EXPECT_EQ (unit["error"].toString(), juce::String (row.error));
            }
            EXPECT_TRUE (unit["seconds"].isDouble() || unit["seconds"].isInt());
        }
        EXPECT_EQ (outcomes, row.outcomes);
    }
}

// A package's dry run names it on the unit it would be given to, and its run
// on the unit it was given to, as the journal records it: the file, its
// image's digest, its signer and the version it brings.
TEST_F (CommandLineRun, APackageIsNamedOnTheUnitItIsGivenTo)
{
    const PackageTest::PackageParts parts ({ { 0xA008, std::nullopt } }, 0x02000201);
    const std::vector<char> bytes = parts.Bytes();
    const std::string package = WriteImage ("a008.vrxfw", std::string (bytes.begin(), bytes.end()));
    SimulatorHarness daemon ({ old008, current116 });
    const auto given = [&] (const juce::var& unit) {
        EXPECT_EQ (unit["imageVersionWord"].toString(), "0x02000201");
        const juce::var& file = unit["file"];
        EXPECT_EQ (file["name"].toString(), "a008.vrxfw");
        EXPECT_EQ (juce::int64 (file["bytes"]), juce::int64 (bytes.size()));
        EXPECT_EQ (file["sha256"].toString().toStdString(), PackageTest::Sha256 (bytes));
        EXPECT_EQ (file["imageSha256"].toString().toStdString(), PackageTest::Sha256 (parts.image));
        EXPECT_EQ (file["keyId"].toString().toStdString(), Minisign::KeyIdText (parts.signer.keyId));
        EXPECT_EQ (file["version"].toString(), "2.0.2 (build 1)");
    };

    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "update", "--dry-run", "--json", "--file", package, "--unit", "VRX-a" }, out, err), 0) << err;
    const juce::var plan = juce::JSON::parse (juce::String (out));
    ASSERT_EQ (plan["units"].size(), 1) << out;
    EXPECT_EQ (plan["units"][0]["outcome"].toString(), "would update");
    given (plan["units"][0]);

    ASSERT_EQ (ProgramRun::Run ({ "update", "--json", "--file", package, "--unit", "VRX-a" }, out, err), 0) << err;
    const juce::var run = juce::JSON::parse (juce::String (out));
    ASSERT_EQ (run["units"].size(), 1) << out;
    EXPECT_EQ (run["units"][0]["outcome"].toString(), "updated");
    given (run["units"][0]);

    // The history names the same file, field for field.
    ASSERT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
    const juce::var history = juce::JSON::parse (juce::String (out));
    ASSERT_EQ (history["entries"].size(), 1) << out;
    EXPECT_EQ (juce::JSON::toString (history["entries"][0]["file"], true), juce::JSON::toString (run["units"][0]["file"], true));

    // A unit the run leaves is given nothing.
    ASSERT_EQ (ProgramRun::Run ({ "update", "--json" }, out, err), 2) << err;
    const juce::var after = juce::JSON::parse (juce::String (out));
    for (const juce::var& unit : *after["units"].getArray())
    {
        EXPECT_FALSE (unit.hasProperty ("file")) << out;
        EXPECT_FALSE (unit.hasProperty ("imageVersionWord")) << out;
    }
}

// What a user reads without --json: plain lines, no control characters; and
// the history the runs left (a dry run leaves none), newest last.
TEST_F (CommandLineRun, PlainLinesAndTheHistory)
{
    SimulatorHarness daemon ({ old008, current116 });
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "list" }, out, err), 0) << err;
    EXPECT_NE (out.find ("VRX-a  device-id 0xA008  revision 1  firmware 1.0.0 (build 7) (0x01000007)  update\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("1 of 2 units needs updating.\n"), std::string::npos) << out;

    // A dry run says the plan, and leaves nothing in the history.
    ASSERT_EQ (ProgramRun::Run ({ "update", "--dry-run" }, out, err), 0) << err;
    EXPECT_EQ (out, "VRX-a: 1.0.0 (build 7) -> 2.0.1 (build 3), would update\n"
                    "VRX-b: 2.0.1 (build 3), up to date\n"
                    "1 of 2 units would be updated.\n");

    ASSERT_EQ (ProgramRun::Run ({ "update" }, out, err), 0) << err;
    EXPECT_NE (out.find ("VRX-a: programming\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("1 of 2 units updated.\nPower-cycle VRX-a to start its new firmware.\n"), std::string::npos) << out;
    for (const char c : out)
        ASSERT_TRUE (c == '\n' || (c >= ' ' && c < 127)) << "a control character in: " << out;

    ASSERT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
    const juce::var history = juce::JSON::parse (juce::String (out));
    ASSERT_TRUE (history["entries"].isArray()) << out;
    const auto& entries = *history["entries"].getArray();
    ASSERT_EQ (entries.size(), 2);
    // Newest first: the unit the run examined last comes first.
    EXPECT_EQ (entries[1]["uid"].toString(), "VRX-a");
    EXPECT_EQ (entries[1]["source"].toString(), "command line");
    EXPECT_EQ (entries[1]["imageInstalled"].toString(), "2.0.1 (build 3)");
    EXPECT_EQ (entries[0]["outcome"].toString(), "up to date");
}

// Commands and options that cannot be carried out as given: one line that
// says what is wrong, and nothing touched.
// A run that updated a unit and then failed on the next: the failure, what
// to do about it, and the request to power-cycle the unit that was updated,
// which the failure's advice does not cover.
TEST_F (CommandLineRun, AFailureAfterAnUpdatedUnitStillAsksForItsPowerCycle)
{
    SimulatorHarness daemon ({ old008, Unit ("c", 0xA016, 1, 0x02000102) });
    ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "c", R"({"eraseError": "0x00400000"})"), "");
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "update" }, out, err), 1) << err;
    const std::string end = "VRX-c: the erase failed (status 00400000).\n"
                            "VRX-c failed: the erase failed (status 00400000).\n"
                            "Power-cycle the unit, then run `VRXUpdater update` again.\n"
                            "Power-cycle VRX-a to start its new firmware.\n";
    ASSERT_GE (out.size(), end.size()) << out;
    EXPECT_EQ (out.substr (out.size() - end.size()), end) << out;
}

// `powerCycleNeeded` is a fact of the attached units in every document: a
// fleet tool names the machines to power-cycle from it, also on the run
// after the one that wrote the unit, and it goes once the unit restarted.
TEST_F (CommandLineRun, PowerCycleNeededWhileAUnitAwaitsItInEveryDocument)
{
    SimulatorHarness daemon ({ old008, current116 });
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        bool powerCycleFirst;
        bool needed;
    } steps[] = {
        { "TheRunThatWritesIt", { "update", "--json" }, false, true },
        { "TheNextRun", { "update", "--json" }, false, true },
        { "AList", { "list", "--json" }, false, true },
        { "ADryRun", { "update", "--dry-run", "--json" }, false, true },
        { "ATb3DryRun", { "tb3-upgrade", "--dry-run", "--json" }, false, true },
        { "AListAfterThePowerCycle", { "list", "--json" }, true, false },
        { "ARunAfterThePowerCycle", { "update", "--json" }, false, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        if (step.powerCycleFirst)
        {
            ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::PowerCycle, "a"), "");
        }
        std::string out, err;
        ProgramRun::Run (step.arguments, out, err);
        const juce::var document = juce::JSON::parse (juce::String (out));
        ASSERT_TRUE (document["powerCycleNeeded"].isBool()) << out;
        EXPECT_EQ (bool (document["powerCycleNeeded"]), step.needed) << out;
    }
}

// A TB3 upgrade says the kind it makes a unit: in its plan, in the run's
// lines, in `units[]` of both documents and in the history, which names the
// mode of each record. A unit that stays its kind says nothing of kinds.
TEST_F (CommandLineRun, ATb3UpgradeSaysTheKindItMakesAUnit)
{
    const std::string::size_type none = std::string::npos;
    for (const bool json : { false, true })
    {
        SCOPED_TRACE (json ? "json" : "text");
        SimulatorHarness daemon ({ Unit ("c", 0xA016, 1, carried), Unit ("e", 0xA116, 2, 0x02000102) });
        std::string out, err;
        if (! json)
        {
            EXPECT_EQ (ProgramRun::Run ({ "tb3-upgrade", "--dry-run" }, out, err), 0) << err;
            EXPECT_NE (out.find ("VRX-c: 2.0.1 (build 3) -> 2.0.1 (build 3), 0xA016 -> 0xA116, would update\n"), none) << out;
            EXPECT_NE (out.find ("VRX-e: 2.0.1 (build 2) -> 2.0.1 (build 3), would update\n"), none) << out;
            out.clear();
            EXPECT_EQ (ProgramRun::Run ({ "tb3-upgrade" }, out, err), 0) << err;
            EXPECT_NE (out.find ("VRX-c: updated, 0xA016 -> 0xA116,"), none) << out;
            EXPECT_NE (out.find ("VRX-e: updated, "), none) << out;
            EXPECT_EQ (out.find ("VRX-e: updated, 0x"), none) << out;
            out.clear();
            EXPECT_EQ (ProgramRun::Run ({ "history" }, out, err), 0) << err;
            EXPECT_NE (out.find ("TB3 upgrade  VRX-c  2.0.1 (build 3) -> 2.0.1 (build 3), 0xA016 -> 0xA116  updated"), none) << out;
            continue;
        }
        const auto units = [] (const std::string& text) {
            const juce::var document = juce::JSON::parse (juce::String (text));
            return document["units"].isArray() ? document["units"] : document["entries"];
        };
        EXPECT_EQ (ProgramRun::Run ({ "tb3-upgrade", "--dry-run", "--json" }, out, err), 0) << err;
        EXPECT_EQ (units (out)[0]["deviceIdAfter"].toString(), "0xA116") << out;
        EXPECT_FALSE (units (out)[1].hasProperty ("deviceIdAfter")) << out;
        out.clear();
        EXPECT_EQ (ProgramRun::Run ({ "tb3-upgrade", "--json" }, out, err), 0) << err;
        EXPECT_EQ (units (out)[0]["deviceIdAfter"].toString(), "0xA116") << out;
        EXPECT_FALSE (units (out)[1].hasProperty ("deviceIdAfter")) << out;
        out.clear();
        EXPECT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
        bool found = false;
        const juce::var records = units (out);
        ASSERT_TRUE (records.isArray()) << out;
        for (const juce::var& record : *records.getArray())
            if (record["uid"].toString() == "VRX-c" && record["outcome"].toString() == "updated")
            {
                found = true;
                EXPECT_EQ (record["deviceIdAfter"].toString(), "0xA116");
                EXPECT_EQ (record["mode"].toString(), "tb3-upgrade");
            }
        EXPECT_TRUE (found) << out;
    }
}

TEST_F (CommandLineRun, RefusalsSayWhatIsWrong)
{
    const std::string bad = WriteImage ("bad.mcs", ":00000001FE\n");
    const std::string good = WriteImage ("good.mcs", TestImages::SmallImageHex (0xA008, 1, 0x02000104, 3000));
    SimulatorHarness daemon ({ old008, current116 });
    struct Refusal
    {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string line;
    };
    const Refusal refusals[] = {
        { { "upgrade" }, 64, "VRXUpdater: unknown command 'upgrade' (see VRXUpdater help)\n" },
        { { "update", "--force" }, 64, "VRXUpdater: update: unknown option '--force' (see VRXUpdater update --help)\n" },
        { { "list", "--unit", "VRX-a" }, 64, "VRXUpdater: list: unknown option '--unit' (see VRXUpdater list --help)\n" },
        { { "update", "--file" }, 64, "VRXUpdater: update: --file needs a value\n" },
        { { "factory-reset" }, 64, "VRXUpdater: factory-reset: name the unit to reset with --unit UID (see VRXUpdater list)\n" },
        { { "update", "--file", good }, 64, "VRXUpdater: 2 units are attached; name the one to update with --unit UID (see VRXUpdater list)\n" },
        { { "update", "--file", bad, "--unit", "VRX-a" }, 1, "VRXUpdater: " + bad + ": bad checksum on line 1\n" },
        { { "update", "--unit", "VRX-z" }, 3, "VRXUpdater: no unit VRX-z is attached (see VRXUpdater list)\n" },
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE (refusal.arguments[0] + " " + (refusal.arguments.size() > 1 ? refusal.arguments[1] : ""));
        std::string out, err;
        EXPECT_EQ (ProgramRun::Run (refusal.arguments, out, err), refusal.exitStatus);
        EXPECT_EQ (err, refusal.line);
        EXPECT_EQ (out, "");
    }
    EXPECT_EQ (daemon.Listing ("a")["bytesReceived"].toString(), "0");
    EXPECT_EQ (daemon.Listing ("b")["state"].toString(), "idle");
}

// No unit service at all: exit 3, and the window's words for it.
TEST_F (CommandLineRun, NoUnitServiceIsExitThree)
{
    // Nothing listens at this path in the test's own folder, so the connection fails at once,
    // whether or not a real unit service runs on the machine.
    setenv ("VRX_UNIT_SOCKET", (folder.path + "/nobody.sock").c_str(), 1);
    const std::string gone = "Cannot reach the VRX unit service (not running).";
    for (const char* command : { "list", "update" })
    {
        SCOPED_TRACE (command);
        std::string out, err;
        EXPECT_EQ (ProgramRun::Run ({ command, "--json" }, out, err), 3);
        // With --json, list still writes its document and puts the problem into "summary"; for
        // update the words are looked for on standard error.
        if (std::string (command) == "list")
            EXPECT_EQ (juce::JSON::parse (juce::String (out))["summary"].toString(), juce::String (gone));
        else
            EXPECT_NE (err.find (gone), std::string::npos) << err;
    }
}

// Ctrl+C while a unit is programmed: the program says what stopping would do
// and goes on; two within 5 s abandon the run, ending its connection, with
// exit status 130. A second instance started meanwhile does not fight the
// first for the unit: it is in use (4).
TEST_F (CommandLineRun, OneCtrlCIsAWarningTwoStopTheRun)
{
    UnitDescription slow = old008;
    // Slow enough that the unit is still being programmed while the second instance runs and both
    // signals are sent.
    slow.timing.notReadyAfterBlock = 40ms;   // about 25 s of programming
    SimulatorHarness daemon ({ slow });
    ProgramRun run ({ "update", "--json" });
    const auto programming = [&] { return run.Err().find ("VRX-a: programming") != std::string::npos; };
    // Waits up to 10 s (1000 times 10 ms) for the line on standard error, and stops early if the
    // program has ended, since the line cannot come any more.
    for (int i = 0; i < 1000 && ! programming() && run.Running(); ++i)
        std::this_thread::sleep_for (10ms);
    ASSERT_TRUE (programming()) << run.Err() << run.Out();

    // A second instance meanwhile finds the unit in use, and leaves it alone.
    std::string out, err;
    // This run goes to its end while the first is still programming, so its status shows that the
    // unit was held at that time.
    EXPECT_EQ (ProgramRun::Run ({ "update", "--json" }, out, err), 4) << out << err;
    EXPECT_TRUE (run.Running());

    run.Signal (SIGINT);
    // Ends as soon as the warning appears, so the second signal below normally follows well within
    // the 5 s that make two signals count together.
    for (int i = 0; i < 500 && run.Err().find ("stopping now") == std::string::npos; ++i)
        std::this_thread::sleep_for (10ms);
    EXPECT_NE (run.Err().find ("stopping now may leave the unit unusable"), std::string::npos) << run.Err();
    // Gives a program that wrongly stops on the first signal time to end, so that Running can
    // notice it.
    std::this_thread::sleep_for (300ms);
    EXPECT_TRUE (run.Running()) << "one Ctrl+C does not stop an update";

    // SIGTERM after SIGINT: the two need not be the same signal to count as two requests to stop.
    run.Signal (SIGTERM);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it. The program has to exit with
    // it by itself: if the signal had killed it, Wait would return -1.
    EXPECT_EQ (run.Wait (20s), 130);
    const juce::var document = juce::JSON::parse (juce::String (run.Out()));
    ASSERT_TRUE (document.isObject()) << run.Out();
    EXPECT_EQ ((*document["units"].getArray())[0]["error"].toString(), "stopped by the user");
    // The abandoned run must have let go of the unit, so that another program can take it.
    EXPECT_NE (daemon.Listing ("a")["heldBy"].toString(), "client");
}
}

namespace
{
// The update goes on whatever happens to the program's output or terminal
// (output it could not write makes the exit status 74),
// every signal counts, and a unit that finished is never "stopped by the
// user". Each row: what reaches the program at which stage of the unit, the
// exit status, the unit's state afterwards and what the history says.
TEST_F (CommandLineRun, SignalsAndAClosedOutputNeverLeaveAUnitHalfWritten)
{
    struct SignalRow
    {
        const char* name;
        ProgramRun::Output output;
        const char* stage;              // the unit's state when the signals go; empty: none go
        std::vector<int> signals;       // sent back to back
        int exitStatus;
        std::string unitStates;         // afterwards: one of these, separated by '|'
        const char* outcome;            // in the history
        const char* error;
    };
    const SignalRow rows[] = {
        { "ClosedPipe", ProgramRun::Output::ClosedPipe, "", {}, 74, "finalised", "updated", "" },
        { "HangUpWhileProgramming", ProgramRun::Output::File, "programming", { SIGHUP }, 0, "finalised", "updated", "" },
        { "TermWhileProgramming", ProgramRun::Output::File, "programming", { SIGTERM }, 0, "finalised", "updated", "" },
        { "TwoAtOnceWhileErasing", ProgramRun::Output::File, "erasing", { SIGINT, SIGTERM }, 130, "erasing|erased", "failed",
          "stopped by the user" },
        { "TwoAtOnceWhileFinalising", ProgramRun::Output::File, "finalising", { SIGINT, SIGHUP }, 130, "finalised", "updated", "" },
    };
    const std::string image = WriteImage ("small.hex", TestImages::SmallImageHex (0xA008, 1, 0x02000104, 40 * 4096));
    for (const SignalRow& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitDescription unit = old008;
        unit.timing.erase = 1500ms;
        unit.timing.notReadyAfterBlock = 20ms;
        unit.timing.finalise = 1500ms;
        SimulatorHarness daemon ({ unit });
        ProgramRun run ({ "update", "--file", image, "--unit", "VRX-a" }, row.output);
        if (*row.stage != '\0')
        {
            const auto reached = [&] { return daemon.Listing ("a")["state"].toString() == row.stage; };
            for (int i = 0; i < 2000 && ! reached() && run.Running(); ++i)
                std::this_thread::sleep_for (5ms);
            ASSERT_TRUE (reached()) << run.Err();
            for (const int signal : row.signals)
                run.Signal (signal);
        }
        EXPECT_EQ (run.Wait (30s), row.exitStatus) << run.Err();
        const std::string state = daemon.Listing ("a")["state"].toString().toStdString();
        EXPECT_NE (("|" + row.unitStates + "|").find ("|" + state + "|"), std::string::npos) << state;

        std::string out, err;
        ASSERT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
        const juce::var entries = juce::JSON::parse (juce::String (out))["entries"];
        ASSERT_TRUE (entries.isArray()) << out;
        ASSERT_GT (entries.size(), 0) << out;
        const juce::var last = entries[0];   // newest first
        EXPECT_EQ (last["outcome"].toString(), row.outcome);
        EXPECT_EQ (last["error"].toString(), row.error);
    }
}
}

namespace
{
// The history's records, newest first.
juce::Array<juce::var> HistoryRecords()
{
    std::string out, err;
    EXPECT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
    const juce::var entries = juce::JSON::parse (juce::String (out))["entries"];
    EXPECT_TRUE (entries.isArray()) << out;
    return entries.isArray() ? *entries.getArray() : juce::Array<juce::var> {};
}

// The newest record of each unit among those written since the history
// held `before` records.
std::map<std::string, juce::var> NewestRecordsSince (int before)
{
    const juce::Array<juce::var> records = HistoryRecords();
    std::map<std::string, juce::var> newest;
    for (int i = 0; i < records.size() - before; ++i)
        newest.emplace (records[i]["uid"].toString().toStdString(), records[i]);
    return newest;
}

// The same, four units two at a time (--jobs 2), while the first two are
// programmed: per unit at work what the one-at-a-time rows above expect of
// their one unit; a stop starts neither of the other two, and a run that
// goes on brings them whole too. A unit is whole when it finalised a whole
// image of the carried firmware; untouched when never erased nor sent a byte.
// A program killed outright leaves the two at work interrupted: the next
// run names them and brings all four whole.
TEST_F (CommandLineRun, SignalsSideBySideLeaveTheUnitsAtWorkWholeOrStopped)
{
    struct SideBySideRow
    {
        const char* name;
        ProgramRun::Output output;
        std::vector<int> signals;   // each but the last awaits the warning it brings
        int exitStatus;
        const char* atWorkState;    // afterwards, of each of the two at work
        const char* outcome;        // in the history, of each of the two at work
        const char* error;
        bool othersWhole;           // false: the other two are untouched
        const char* errLine;        // on standard error; empty: none is looked for
    };
    const char* const warning = "VRXUpdater: stopping now may leave the unit unusable until it is updated again; the update goes on.";
    const SideBySideRow rows[] = {
        { "ClosedPipe", ProgramRun::Output::ClosedPipe, {}, 74, "finalised", "updated", "", true, "" },
        { "HangUp", ProgramRun::Output::File, { SIGHUP }, 0, "finalised", "updated", "", true, warning },
        { "Term", ProgramRun::Output::File, { SIGTERM }, 0, "finalised", "updated", "", true, warning },
        { "CtrlCTwiceWithin5s", ProgramRun::Output::File, { SIGINT, SIGINT }, 130, "programming", "failed",
          "stopped by the user", false, warning },
        { "KilledThenRunAgain", ProgramRun::Output::File, { SIGKILL }, 128 + SIGKILL, "programming", "", "", false, "" },
    };
    const std::vector<std::string> keys = { "a", "b", "c", "d" };
    const std::string carriedWord = "0x" + juce::String::toHexString (int (carried)).paddedLeft ('0', 8).toUpperCase().toStdString();
    for (const SideBySideRow& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<UnitDescription> units;
        for (const std::string& key : keys)
        {
            UnitDescription unit = Unit (key, 0xA008, 1, 0x01000007);
            unit.timing.erase = 300ms;
            unit.timing.notReadyAfterBlock = 3ms;
            unit.timing.finalise = 300ms;
            units.push_back (unit);
        }
        SimulatorHarness daemon (units);
        const auto state = [&] (const std::string& key) { return daemon.Listing (key)["state"].toString().toStdString(); };
        const auto whole = [&] (const std::string& key) {
            const juce::var unit = daemon.Listing (key);
            EXPECT_EQ (unit["state"].toString(), "finalised") << key;
            EXPECT_EQ (unit["firmwareAfterPowerCycle"].toString().toStdString(), carriedWord) << key;
            EXPECT_EQ (unit["blocksRefusedBusy"].toString(), "0") << key;
        };
        const auto untouched = [&] (const std::string& key) {
            const juce::var unit = daemon.Listing (key);
            EXPECT_EQ (unit["state"].toString(), "idle") << key;
            EXPECT_EQ (unit["bytesReceived"].toString(), "0") << key;
            EXPECT_EQ (unit["erases"].toString(), "0") << key;
        };

        const int recordsBefore = HistoryRecords().size();
        ProgramRun run ({ "update", "--jobs", "2" }, row.output);
        // The moment: two units programmed at once, the other two waiting.
        std::vector<std::string> atWork, others;
        for (int i = 0; i < 3000 && atWork.size() < 2 && run.Running(); ++i)
        {
            atWork.clear();
            others.clear();
            for (const std::string& key : keys)
                (state (key) == "programming" ? atWork : others).push_back (key);
            if (atWork.size() < 2)
                std::this_thread::sleep_for (5ms);
        }
        ASSERT_EQ (atWork.size(), 2u) << run.Err();
        for (size_t i = 0; i < row.signals.size(); ++i)
        {
            run.Signal (row.signals[i]);
            if (i + 1 < row.signals.size())
            {
                for (int wait = 0; wait < 500 && run.Err().find (warning) == std::string::npos; ++wait)
                    std::this_thread::sleep_for (10ms);
                ASSERT_NE (run.Err().find (warning), std::string::npos) << run.Err();
            }
        }
        EXPECT_EQ (run.Wait (60s), row.exitStatus) << run.Err();
        if (*row.errLine != '\0')
        {
            EXPECT_NE (run.Err().find (row.errLine), std::string::npos) << run.Err();
        }

        for (const std::string& key : atWork)
        {
            SCOPED_TRACE ("at work: VRX-" + key);
            if (std::string (row.atWorkState) == "finalised")
                whole (key);
            else
                EXPECT_EQ (state (key), row.atWorkState);
            EXPECT_NE (daemon.Listing (key)["heldBy"].toString(), "client");
        }
        for (const std::string& key : others)
        {
            SCOPED_TRACE ("waiting: VRX-" + key);
            if (row.othersWhole)
                whole (key);
            else
                untouched (key);
        }

        const std::map<std::string, juce::var> records = NewestRecordsSince (recordsBefore);
        if (*row.outcome != '\0')
            for (const std::string& key : atWork)
            {
                SCOPED_TRACE ("history: VRX-" + key);
                ASSERT_EQ (records.count ("VRX-" + key), 1u);
                EXPECT_EQ (records.at ("VRX-" + key)["outcome"].toString(), row.outcome);
                EXPECT_EQ (records.at ("VRX-" + key)["error"].toString(), row.error);
            }
        for (const std::string& key : others)
        {
            SCOPED_TRACE ("history: VRX-" + key);
            const auto record = records.find ("VRX-" + key);
            if (row.othersWhole)
            {
                ASSERT_NE (record, records.end());
                EXPECT_EQ (record->second["outcome"].toString(), "updated");
            }
            else
            {
                EXPECT_EQ (record, records.end()) << juce::JSON::toString (record->second, true);
            }
        }

        if (row.signals != std::vector<int> { SIGKILL })
            continue;
        // Killed: the list names the two at work interrupted, and the next
        // run gives all four the carried firmware.
        std::string out, err;
        ASSERT_EQ (ProgramRun::Run ({ "list", "--json" }, out, err), 0) << err;
        const juce::var listed = juce::JSON::parse (juce::String (out))["units"];
        ASSERT_TRUE (listed.isArray()) << out;
        std::vector<std::string> interrupted;
        for (const juce::var& unit : *listed.getArray())
            if (unit["needs"].toString() == "interrupted")
            {
                interrupted.push_back (unit["uid"].toString().substring (4).toStdString());
                EXPECT_TRUE (unit["interruptedAt"].isString()) << out;
            }
        EXPECT_EQ (interrupted, atWork) << out;
        const int recordsBeforeNext = HistoryRecords().size();
        ASSERT_EQ (ProgramRun::Run ({ "update", "--jobs", "2" }, out, err), 0) << out << err;
        for (const std::string& key : keys)
            whole (key);
        const std::map<std::string, juce::var> next = NewestRecordsSince (recordsBeforeNext);
        EXPECT_EQ (next.size(), keys.size());
        for (const auto& [uid, record] : next)
            EXPECT_EQ (record["outcome"].toString(), "updated") << uid;
    }
}
}

namespace
{
// Two units answering to one UID, one at build 7 and one at build 5: the
// list tells them apart by what each reports, a run writes neither and
// counts neither up to date, --unit with that UID is refused as ambiguous,
// and the history keeps one record per unit the run looked at.
TEST_F (CommandLineRun, TwoUnitsUnderOneUidAreNamedAndLeftAlone)
{
    UnitDescription first = Unit ("dup1", 0xA008, 1, 0x01000007);
    UnitDescription second = Unit ("dup2", 0xA008, 1, 0x01000005);
    first.deviceUid = second.deviceUid = "VRX-DUP";
    SimulatorHarness daemon ({ first, second, old008 });
    const std::string shared = "Two units answer to VRX-DUP: VRX Updater cannot tell their updates apart.";

    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "list", "--json" }, out, err), 0) << err;
    const juce::var listed = juce::JSON::parse (juce::String (out));
    ASSERT_TRUE (SchemaCheck::Matches ("list.schema.json", out));
    ASSERT_EQ (listed["units"].size(), 3) << out;
    EXPECT_EQ (listed["units"][0]["firmware"].toString(), "1.0.0 (build 7)");
    EXPECT_EQ (listed["units"][1]["firmware"].toString(), "1.0.0 (build 5)");
    EXPECT_EQ (listed["units"][0]["needs"].toString(), "shared UID");
    EXPECT_EQ (listed["units"][1]["needs"].toString(), "shared UID");
    EXPECT_EQ (listed["summary"].toString().toStdString(), "1 of 3 units needs updating.") << out;

    ASSERT_EQ (ProgramRun::Run ({ "update", "--json" }, out, err), 1) << err;
    const juce::var run = juce::JSON::parse (juce::String (out));
    ASSERT_TRUE (SchemaCheck::Matches ("run.schema.json", out));
    EXPECT_EQ (run["summary"].toString().toStdString(), "1 of 3 units updated.") << out;
    EXPECT_EQ (run["problem"].toString().toStdString(), shared) << out;
    EXPECT_EQ (run["units"][0]["outcome"].toString(), "not reached");
    EXPECT_EQ (run["units"][1]["outcome"].toString(), "not reached");
    EXPECT_EQ (run["units"][2]["outcome"].toString(), "updated");
    EXPECT_EQ (daemon.Listing ("dup1")["erases"].toString(), "0");
    EXPECT_EQ (daemon.Listing ("dup2")["erases"].toString(), "0");

    ASSERT_EQ (ProgramRun::Run ({ "factory-reset", "--unit", "VRX-DUP" }, out, err), 64);
    EXPECT_EQ (err, "VRXUpdater: --unit VRX-DUP is ambiguous: 2 units answer to it, and VRX Updater cannot tell their "
                    "updates apart (see VRXUpdater list)\n");
    EXPECT_EQ (daemon.Listing ("dup1")["erases"].toString(), "0");
    EXPECT_EQ (daemon.Listing ("dup2")["erases"].toString(), "0");

    ASSERT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
    const juce::var history = juce::JSON::parse (juce::String (out));
    int records = 0;
    for (const juce::var& entry : *history["entries"].getArray())
        if (entry["uid"].toString() == "VRX-DUP")
        {
            ++records;
            EXPECT_EQ (entry["outcome"].toString(), "not reached");
            EXPECT_TRUE (entry["state"].isVoid());
        }
    EXPECT_EQ (records, 2) << out;
}
}
