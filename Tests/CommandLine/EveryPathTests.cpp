// What a script can rely on, on every path of every command: the exit
// status, and with --json exactly one JSON document on standard output that
// carries it, with `summary`, `problem` and `error` (null when the command
// ran). One table of command lines against the unit simulator: good runs,
// bad options, a missing or ambiguous --unit, an unknown unit, no unit
// service, a bad file, dry runs and an output that cannot be written. Each
// row also checks that only the units it expects were written; each document
// is checked against its schema as it is read (see ProgramRun).

#include "CommandLineUnits.h"
#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"
#include "Support/SmallImage.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace
{
using namespace CommandLineUnits;
// Its 0xB001 matches no firmware the program carries, so a dry run must answer "no image" and exit
// with 1 even though VRX-a beside it would update.
const UnitDescription noImage = Unit ("d", 0xB001, 1, 0x01000007);
// Already at the carried version, yet Tb3DryRun expects "would update": for tb3-upgrade an equal
// version word is no reason to leave this unit alone.
const UnitDescription tb3 = Unit ("c", 0xA016, 1, carried);
// One above the carried version (0x02000104 against 0x02000103). Tb3DryRun expects "up to date",
// so a newer unit is not taken back to the carried version.
const UnitDescription newer116 = Unit ("e", 0xA116, 2, 0x02000104);
// p1 and p2 differ in nothing but their key, so when p2 alone is made to vanish, the difference in
// outcome can come from the fault and nothing else.
const UnitDescription p1 = Unit ("p1", 0xA008, 1, 0x01000007);
const UnitDescription p2 = Unit ("p2", 0xA008, 1, 0x01000007);

// One request to the simulator, sent after its units are attached and before the program starts,
// so that the program meets the fault from its first contact with the unit.
struct Fault
{
    // The simulator's key, such as "a", not the UID "VRX-a" that the program prints. It has to
    // belong to a unit of the same row.
    std::string key;
    ControlCommand command;
    // A JSON object of settings for SetFaults; left empty for Hold, which takes none.
    std::string argument;
};

// A value no message can have, so that "must be null" stays apart from an expected text, an empty
// one included.
const std::string none = "\x01";   // a field that must be null
// No row expects this name, so a unit that comes back without a UID turns up as an extra key in
// the outcomes and fails the row.
const std::string unread = "(unread)";   // stands for the UID of a unit whose UID is null

// The defaults let a row name just what matters to it. Rows use designated initialisers, which C++
// accepts only in the order of declaration: moving a member here means moving it in the rows that
// set it.
struct Case
{
    const char* name = "";   // in `summary` and `error`, "BAD" stands for the damaged image's path
    std::vector<std::string> arguments {};   // "FILE": a valid image for VRX-b, "BAD": a damaged one
    std::vector<UnitDescription> units {};
    std::vector<Fault> faults {};
    // Checked twice: against the status of the process and against `exitStatus` in the document.
    int exitStatus = 0;
    // Compared for list and for the three run commands. The history and unknown-command rows leave
    // it empty because it is not looked at there.
    std::string summary {};
    // Compared as text, and a null reads as empty text, so the default stands for "no problem
    // reported".
    std::string problem {};                // of the run commands
    std::string error = none;
    std::map<std::string, std::string> outcomes {};   // uid -> `outcome` (a run) or `needs` (list)
    // Holds keys ("a"), where `outcomes` holds UIDs ("VRX-a"). It also decides the expected
    // `powerCycleNeeded`: true as soon as one unit is named here.
    std::vector<std::string> written {};     // keys of the units written; every other is untouched
    std::vector<std::string> nulls {};     // "VRX-a firmware": fields of a unit that must be null
    // A row that sets this to false must leave `units` and `faults` empty: there is then no
    // simulator object, and the loops over those two lists would reach through an empty optional.
    bool service = true;                  // false: no unit service at all
    // With Full there is no document to look at. Such a row is checked for its exit status, for
    // what was written to the units and for the message on standard error.
    ProgramRun::Output output = ProgramRun::Output::File;
};

// The statuses the rows share: 0 done, 1 failed or could not be finished, 2 a dry run with nothing
// to do, 3 no such unit, no units or no service, 4 a unit in use, 64 a wrong command line, 74
// output that could not be written. When two apply, the row shows which wins: UpdateToFullDisk
// updates its unit and still ends with 74.
std::vector<Case> Cases()
{
    using C = ControlCommand;
    // This fault and the two below are addressed to key "a", so a row that uses one must attach
    // old008.
    const Fault hold { "a", C::Hold, "" };
    const Fault mute { "a", C::SetFaults, R"({"failingReads": [0]})" };
    const Fault refused { "a", C::SetFaults, R"({"refuseOpen": "0xE00002E2"})" };   // no entitlement
    // The wording of list, which names no unit. The update rows for the same fault expect another
    // sentence that begins with the UID.
    const std::string notAllowed = "VRX Updater is not allowed to reach the VRX driver: the system refused to open it.";
    // Expected as summary and as error alike, since without the service the command does not get
    // to run.
    const std::string gone = "Cannot reach the VRX unit service (not running).";
    // The count is part of the text: it fits a row with two units attached and no other number.
    const std::string ambiguous = "2 units are attached; name the one to update with --unit UID (see VRXUpdater list)";
    const auto full = ProgramRun::Output::Full;
    return {
        // list
        { .name = "ListGood", .arguments = { "list", "--json" }, .units = { old008, current116 }, .exitStatus = 0,
          .summary = "1 of 2 units needs updating.", .outcomes = { { "VRX-a", "update" }, { "VRX-b", "up to date" } } },
        { .name = "ListHeld", .arguments = { "list", "--json" }, .units = { old008, current116 }, .faults = { hold },
          .exitStatus = 4, .summary = "VRX unit in use, please close all applications.",
          .outcomes = { { "VRX-a", "in use" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a firmware", "VRX-a firmwareWord", "VRX-a hardwareRevision" } },
        // Waited for until the engine's bound, then not answering.
        { .name = "ListNotAnswering", .arguments = { "list", "--json" }, .units = { old008, current116 }, .faults = { mute },
          .exitStatus = 1, .summary = "Error communicating, please power-cycle VRX units.",
          .outcomes = { { "VRX-a", "not answering" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a firmware", "VRX-a firmwareWord", "VRX-a hardwareRevision" } },
        // Its replies come later than a second's wait: still waited for, and
        // nothing the unit itself says is read (its UID and device-id are
        // the registry's).
        { .name = "ListWaitEndsFirst", .arguments = { "list", "--json", "--wait", "1" }, .units = { old008, current116 },
          .faults = { { "a", C::SetFaults, R"({"replyDelayMs": 3000})" } }, .exitStatus = 1,
          .summary = "Waiting for VRX-a to answer.", .outcomes = { { "VRX-a", "waiting" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a firmware", "VRX-a firmwareWord", "VRX-a hardwareRevision" } },
        { .name = "ListNotAllowed", .arguments = { "list", "--json" }, .units = { old008, current116 }, .faults = { refused },
          .exitStatus = 1, .summary = notAllowed, .outcomes = { { "VRX-a", "not allowed" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a firmware", "VRX-a firmwareWord", "VRX-a hardwareRevision" } },
        { .name = "ListNoUnits", .arguments = { "list", "--json" }, .units = {}, .exitStatus = 3,
          .summary = "No VRX units found.", .error = "No VRX units found." },
        { .name = "ListNoService", .arguments = { "list", "--json" }, .exitStatus = 3, .summary = gone, .error = gone,
          .service = false },
        { .name = "ListBadOption", .arguments = { "list", "--json", "--unit", "VRX-a" }, .units = { old008 }, .exitStatus = 64,
          .summary = "list: unknown option '--unit' (see VRXUpdater list --help)",
          .error = "list: unknown option '--unit' (see VRXUpdater list --help)" },
        { .name = "ListToFullDisk", .arguments = { "list" }, .units = { old008 }, .exitStatus = 74, .output = full },

        // update
        { .name = "UpdateGood", .arguments = { "update", "--json" }, .units = { old008, current116 }, .exitStatus = 0,
          .summary = "1 of 2 units updated.", .outcomes = { { "VRX-a", "updated" }, { "VRX-b", "up to date" } },
          .written = { "a" } },
        // A failure after an update: the failure is the run's last words,
        // the unit it cost is the problem.
        { .name = "UpdateFailsAfterAnUpdate", .arguments = { "update", "--json" }, .units = { p1, p2 },
          .faults = { { "p2", C::SetFaults, R"({"vanishAfterBlocks": 20})" } }, .exitStatus = 1,
          .summary = "VRX-p2: the unit went away while it was written.", .problem = "VRX-p2 failed: the unit went away while it was written.",
          .outcomes = { { "VRX-p1", "updated" }, { "VRX-p2", "failed" } }, .written = { "p1", "p2" } },
        { .name = "UpdateHeld", .arguments = { "update", "--json" }, .units = { old008, current116 }, .faults = { hold },
          .exitStatus = 4, .summary = "VRX-a is in use by another application.",
          .problem = "VRX-a is in use by another application.",
          .outcomes = { { "VRX-a", "not reached" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a versionBefore", "VRX-a versionBeforeWord" } },
        { .name = "UpdateNotAllowed", .arguments = { "update", "--json" }, .units = { old008, current116 },
          .faults = { refused }, .exitStatus = 1,
          .summary = "VRX-a cannot be opened: VRX Updater is not allowed to reach the VRX driver.",
          .problem = "VRX-a cannot be opened: VRX Updater is not allowed to reach the VRX driver.",
          .outcomes = { { "VRX-a", "not reached" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a versionBefore", "VRX-a versionBeforeWord" } },
        { .name = "UpdateUnknownUnit", .arguments = { "update", "--json", "--unit", "NOPE" }, .units = { old008 },
          .exitStatus = 3, .summary = "no unit NOPE is attached (see VRXUpdater list)",
          .error = "no unit NOPE is attached (see VRXUpdater list)" },
        { .name = "UpdateNoService", .arguments = { "update", "--json" }, .exitStatus = 3, .summary = gone, .error = gone,
          .service = false },
        { .name = "UpdateNoSuchFile", .arguments = { "update", "--json", "--file", "/nonexistent", "--unit", "VRX-a" },
          .units = { old008 }, .exitStatus = 1, .summary = "/nonexistent: cannot open (No such file or directory)",
          .error = "/nonexistent: cannot open (No such file or directory)" },
        { .name = "UpdateBadFile", .arguments = { "update", "--json", "--file", "BAD", "--unit", "VRX-a" }, .units = { old008 },
          .exitStatus = 1, .summary = "BAD: bad checksum on line 1", .error = "BAD: bad checksum on line 1" },
        // Not read at all, and named as given.
        { .name = "UpdateDeviceFile", .arguments = { "update", "--json", "--file", "/dev/null", "--unit", "VRX-a" },
          .units = { old008 }, .exitStatus = 1, .summary = "/dev/null: not a regular file",
          .error = "/dev/null: not a regular file" },
        { .name = "UpdateFileAmbiguousUnit", .arguments = { "update", "--json", "--file", "FILE" }, .units = { old008, current116 },
          .exitStatus = 64, .summary = ambiguous, .error = ambiguous },
        { .name = "UpdateMissingValue", .arguments = { "update", "--json", "--file" }, .units = { old008 }, .exitStatus = 64,
          .summary = "update: --file needs a value", .error = "update: --file needs a value" },
        { .name = "ListWaitOutOfRange", .arguments = { "list", "--json", "--wait", "601" }, .units = { old008 }, .exitStatus = 64,
          .summary = "list: --wait takes whole seconds from 0 to 600, not '601'",
          .error = "list: --wait takes whole seconds from 0 to 600, not '601'" },
        { .name = "UpdateWaitNotANumber", .arguments = { "update", "--wait", "5s", "--json" }, .units = { old008 }, .exitStatus = 64,
          .summary = "update: --wait takes whole seconds from 0 to 600, not '5s'",
          .error = "update: --wait takes whole seconds from 0 to 600, not '5s'" },
        { .name = "UpdateJobsOutOfRange", .arguments = { "update", "--jobs", "0", "--json" }, .units = { old008 }, .exitStatus = 64,
          .summary = "update: --jobs takes a number of units from 1 to 64, not '0'",
          .error = "update: --jobs takes a number of units from 1 to 64, not '0'" },
        { .name = "FactoryResetTakesNoJobs", .arguments = { "factory-reset", "--unit", "VRX-a", "--jobs", "2", "--json" },
          .units = { old008 }, .exitStatus = 64,
          .summary = "factory-reset: unknown option '--jobs' (see VRXUpdater factory-reset --help)",
          .error = "factory-reset: unknown option '--jobs' (see VRXUpdater factory-reset --help)" },
        { .name = "UpdateDryRunSideBySide", .arguments = { "update", "--json", "--dry-run", "--jobs", "2" },
          .units = { old008, current116 }, .exitStatus = 0, .summary = "1 of 2 units would be updated.",
          .outcomes = { { "VRX-a", "would update" }, { "VRX-b", "up to date" } } },
        { .name = "UpdateBadOption", .arguments = { "update", "--force", "--json" }, .units = { old008 }, .exitStatus = 64,
          .summary = "update: unknown option '--force' (see VRXUpdater update --help)",
          .error = "update: unknown option '--force' (see VRXUpdater update --help)" },
        { .name = "UpdateDryRun", .arguments = { "update", "--json", "--dry-run" }, .units = { old008, current116 },
          .exitStatus = 0, .summary = "1 of 2 units would be updated.",
          .outcomes = { { "VRX-a", "would update" }, { "VRX-b", "up to date" } } },
        { .name = "UpdateDryRunNothingToDo", .arguments = { "update", "--dry-run", "--json" }, .units = { current116 },
          .exitStatus = 2, .summary = "0 of 1 unit would be updated.", .outcomes = { { "VRX-b", "up to date" } } },
        { .name = "UpdateDryRunHeld", .arguments = { "update", "--dry-run", "--json" }, .units = { old008, current116 },
          .faults = { hold }, .exitStatus = 4, .summary = "0 of 2 units would be updated.",
          .problem = "VRX-a is in use by another application.",
          .outcomes = { { "VRX-a", "in use" }, { "VRX-b", "up to date" } },
          .nulls = { "VRX-a versionBefore", "VRX-a versionBeforeWord", "VRX-a imageInstalled" } },
        { .name = "UpdateDryRunNoImage", .arguments = { "update", "--dry-run", "--json" }, .units = { old008, noImage },
          .exitStatus = 1, .summary = "1 of 2 units would be updated.",
          .problem = "VRX-d: no firmware in this program fits it.",
          .outcomes = { { "VRX-a", "would update" }, { "VRX-d", "no image" } } },
        { .name = "UpdateDryRunFile", .arguments = { "update", "--dry-run", "--json", "--file", "FILE", "--unit", "VRX-b" },
          .units = { old008, current116 }, .exitStatus = 0, .summary = "1 of 1 unit would be updated.",
          .outcomes = { { "VRX-b", "would update" } } },
        // The output is lost, the update is not.
        { .name = "UpdateToFullDisk", .arguments = { "update", "--json" }, .units = { old008 }, .exitStatus = 74,
          .written = { "a" }, .output = full },
        { .name = "UpdateHelpToFullDisk", .arguments = { "update", "--help" }, .units = {}, .exitStatus = 74, .output = full },

        // factory-reset
        { .name = "ResetWithoutUnit", .arguments = { "factory-reset", "--json" }, .units = { current116 }, .exitStatus = 64,
          .summary = "factory-reset: name the unit to reset with --unit UID (see VRXUpdater list)",
          .error = "factory-reset: name the unit to reset with --unit UID (see VRXUpdater list)" },
        { .name = "ResetUnknownUnit", .arguments = { "factory-reset", "--json", "--unit", "NOPE" }, .units = { current116 },
          .exitStatus = 3, .summary = "no unit NOPE is attached (see VRXUpdater list)",
          .error = "no unit NOPE is attached (see VRXUpdater list)" },
        { .name = "ResetDryRun", .arguments = { "factory-reset", "--json", "--unit", "VRX-b", "--dry-run" },
          .units = { old008, current116 }, .exitStatus = 0, .summary = "1 of 1 unit would be reset.",
          .outcomes = { { "VRX-b", "would reset" } } },
        { .name = "ResetGood", .arguments = { "factory-reset", "--unit", "VRX-b", "--json" }, .units = { current116 },
          .exitStatus = 0, .summary = "1 of 1 unit reset.", .outcomes = { { "VRX-b", "reset" } }, .written = { "b" } },

        // tb3-upgrade
        { .name = "Tb3DryRun", .arguments = { "tb3-upgrade", "--json", "--dry-run" }, .units = { tb3, newer116 },
          .exitStatus = 0, .summary = "1 of 2 units would be updated.",
          .outcomes = { { "VRX-c", "would update" }, { "VRX-e", "up to date" } } },
        { .name = "Tb3BadOption", .arguments = { "tb3-upgrade", "--json", "--file", "FILE" }, .units = { tb3 }, .exitStatus = 64,
          .summary = "tb3-upgrade: unknown option '--file' (see VRXUpdater tb3-upgrade --help)",
          .error = "tb3-upgrade: unknown option '--file' (see VRXUpdater tb3-upgrade --help)" },
        { .name = "Tb3NoService", .arguments = { "tb3-upgrade", "--json" }, .exitStatus = 3, .summary = gone, .error = gone,
          .service = false },

        // history, and words that are no command
        { .name = "HistoryGood", .arguments = { "history", "--json" }, .units = {}, .exitStatus = 0 },
        { .name = "HistoryBadOption", .arguments = { "history", "--json", "--all" }, .units = {}, .exitStatus = 64,
          .error = "history: unknown option '--all' (see VRXUpdater history --help)" },
        { .name = "HistoryToFullDisk", .arguments = { "history" }, .units = {}, .exitStatus = 74, .output = full },
        { .name = "VersionToFullDisk", .arguments = { "--version" }, .units = {}, .exitStatus = 74, .output = full },
        { .name = "HelpToFullDisk", .arguments = { "--help" }, .units = {}, .exitStatus = 74, .output = full },
        { .name = "UnknownCommand", .arguments = { "upgrade", "--json" }, .units = {}, .exitStatus = 64,
          .error = "unknown command 'upgrade' (see VRXUpdater help)" },
    };
}

// The first JSON value of `text` and nothing after it but white space.
testing::AssertionResult OneDocument (const std::string& text, juce::var& document)
{
    // The end of the first value is found by hand, so that what follows it can be checked too.
    // Zero means no end was found, which cannot be mistaken for a real one: the shortest value,
    // {}, ends at 2. A bare number or word also leaves it at zero and is refused.
    size_t end = 0;
    // Braces and brackets share one count, which does not notice a pair of different kinds such as
    // {]. That is left to the parser below.
    int depth = 0;
    // Brackets inside a string must not count. In {"a": "}"} the brace at index 7 is text, so the
    // value ends at 10 and not at 8.
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // Steps over the character after a backslash, so that an escaped quote does not end
            // the string and the second of two backslashes does not escape what comes next.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
        {
            // One past the closing bracket, so it serves both as the length of the value and as
            // the place where the rest begins.
            end = i + 1;
            break;
        }
    }
    // Looks behind the value for anything but white space. For two documents, "{}" on one line and
    // "{}" on the next, the end is 2 and the second brace is found at 3, so the text is refused.
    if (end == 0 || text.find_first_not_of (" \t\r\n", end) != std::string::npos)
        return testing::AssertionFailure() << "standard output is not exactly one JSON document:\n" << text;
    // The parser gets the text up to the end found above. Anything printed in front of the value
    // is still in it and is the parser's to refuse.
    const juce::Result parsed = juce::JSON::parse (juce::String (text.substr (0, end)), document);
    if (parsed.failed() || ! document.isObject())
        return testing::AssertionFailure() << "not a JSON object (" << parsed.getErrorMessage() << "):\n" << text;
    return testing::AssertionSuccess();
}

// Points the program's state folder into a temporary one, so that the runs of the test keep their
// history there. The folder lasts for the whole table, not for one row, which lets the test read
// at its end what the runs added to one journal.
class EveryPath : public testing::Test
{
protected:
    // The members are built before this body runs, so the folder's path is already there to use.
    // The last argument replaces a value set earlier.
    EveryPath() { setenv ("XDG_STATE_HOME", (folder.path + "/state").c_str(), 1); }
    ~EveryPath() override
    {
        // The environment belongs to the whole test process, so without this later tests would be
        // pointed into a folder that was this fixture's. Done here rather than in the test, it
        // also happens when an ASSERT ends the test early. The variables are removed, not put back
        // to an earlier value.
        unsetenv ("XDG_STATE_HOME");
        unsetenv ("VRX_UNIT_SOCKET");
    }

    std::string WriteImage (const std::string& name, const std::string& text)
    {
        const std::string path = folder.path + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is handed out. Binary mode keeps the line ends as given.
        std::ofstream (path, std::ios::binary) << text;
        return path;
    }

    // The fixture's destructor body runs before this member is destroyed, so the environment lets
    // go of the path first.
    PlatformTest::TemporaryFolder folder;
};

// The whole table is one test. A failed EXPECT lets the remaining checks and rows go on, while a
// failed ASSERT ends the test with the rows after it not run.
TEST_F (EveryPath, EachCommandLineGivesItsExitStatusAndOneDocument)
{
    // Made for 0xA116 with version 0x02000104, one above what VRX-b has, so that the dry run with
    // this file expects "would update".
    const std::string image = WriteImage ("small.mcs", TestImages::SmallImageHex (0xA116, 2, 0x02000104, 3000));
    // The bytes of an Intel HEX record must add up to 0 in their low byte. Here 00 + 00 + 00 + 01
    // + FE gives FF, one short, so the record is well formed but for its checksum.
    const std::string bad = WriteImage ("bad.mcs", ":00000001FE\n");
    for (const Case& row : Cases())
    {
        // Puts the row's name in each failure message below; the rows share their checks, so the
        // line of a failure does not tell which row it was.
        SCOPED_TRACE (row.name);
        // Declared before the simulator and the program run, so it is in force before both start
        // and, destroyed in reverse order, outlasts them.
        PlatformTest::ScopedReplyTimeout shortWait (200ms);
        // Made anew for each row, so no unit carries bytes or a fault over from the row before. It
        // stays empty for a row without a service, whose socket path is one that nothing in this
        // test creates.
        std::optional<SimulatorHarness> daemon;
        if (row.service)
            daemon.emplace (row.units);
        else
            setenv ("VRX_UNIT_SOCKET", (folder.path + "/nobody.sock").c_str(), 1);
        // An empty answer means the simulator accepted the request. With a fault not in place the
        // row would test something else, hence ASSERT.
        for (const Fault& fault : row.faults)
            ASSERT_EQ (daemon->Control (fault.command, fault.key, fault.argument), "");
        // Just an argument that is exactly FILE or BAD is replaced; /dev/null and /nonexistent go
        // through as they are. The checks below look at `row.arguments` for the command, which
        // this leaves alone.
        std::vector<std::string> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back (argument == "FILE" ? image : argument == "BAD" ? bad : argument);

        ProgramRun run (arguments, row.output);
        // Waits for the program to end before its output and the units' state are read, so neither
        // can still change under the checks.
        EXPECT_EQ (run.Wait(), row.exitStatus) << run.Err();
        const std::string out = run.Out();

        // Nothing written but what the row expects.
        for (const UnitDescription& unit : row.units)
        {
            // Looked up by key, not by UID.
            const bool written = std::find (row.written.begin(), row.written.end(), unit.key) != row.written.end();
            // The simulator outlives the program, so it can still be asked what each unit
            // received.
            const juce::var listing = daemon->Listing (unit.key);
            if (written)
            {
                // Any state but idle will do, because the row may expect a unit that was updated
                // or one that vanished partway, like p2.
                EXPECT_NE (listing["state"].toString(), "idle") << unit.key;
            }
            else
            {
                // Bytes and state are joined into one text so that a failure shows both. A dry run
                // must pass here for its units: not one byte sent.
                EXPECT_EQ (listing["bytesReceived"].toString() + " " + listing["state"].toString(), "0 idle") << unit.key;
            }
        }
        // Comes after the look at the units on purpose: UpdateToFullDisk must show that its unit
        // was written although the report was lost.
        if (row.output == ProgramRun::Output::Full)
        {
            // With standard output gone, standard error is where the user can learn of it, with
            // the system's own reason.
            EXPECT_NE (run.Err().find ("VRXUpdater: standard output could not be written (No space left on device)"),
                       std::string::npos)
                << run.Err();
            // Leaves the row here, as there is no document to parse.
            continue;
        }

        juce::var document;
        // ASSERT, because the lookups below mean nothing without a parsed object.
        ASSERT_TRUE (OneDocument (out, document));
        // Of the rows that get this far, "upgrade" is the one first word that is no command; the
        // --help and --version rows ended above.
        const bool isCommand = row.arguments[0] != "upgrade";
        // For an unknown command the field must be null, not the word that was typed. An empty var
        // compares equal to it.
        EXPECT_EQ (document["command"], isCommand ? juce::var (juce::String (row.arguments[0])) : juce::var());
        EXPECT_EQ (int (document["exitStatus"]), row.exitStatus);
        const auto named = [&bad] (const std::string& text) {
            return juce::String (text).replace ("BAD", juce::String (bad));
        };
        if (row.error == none)
        {
            EXPECT_TRUE (document["error"].isVoid()) << document["error"].toString();
        }
        else
        {
            EXPECT_EQ (document["error"].toString(), named (row.error));
        }

        // These three commands share a document form with `problem`, `dryRun` and
        // `powerCycleNeeded`, and give each unit an `outcome` where list gives `needs`.
        const bool runCommand = row.arguments[0] == "update" || row.arguments[0] == "factory-reset"
                             || row.arguments[0] == "tb3-upgrade";
        // Read from the command line itself, so a row has no separate flag that could disagree
        // with its arguments.
        const bool dryRun = std::find (arguments.begin(), arguments.end(), "--dry-run") != arguments.end();
        if (row.arguments[0] == "list" || runCommand)
        {
            EXPECT_EQ (document["summary"].toString(), named (row.summary));
        }
        if (runCommand)
        {
            // A null turns into empty text here, so a row without a problem passes whether it gave
            // null or an empty string.
            EXPECT_EQ (document["problem"].toString(), juce::String (row.problem));
            EXPECT_EQ (bool (document["dryRun"]), dryRun);
            // Follows from the units written, not from success: UpdateFailsAfterAnUpdate ends with
            // 1 and still expects true, while dry runs and refused command lines expect false.
            EXPECT_EQ (bool (document["powerCycleNeeded"]), ! row.written.empty());
        }

        // A map, so the order in which the program lists its units does not matter to the
        // comparison.
        std::map<std::string, std::string> outcomes;
        const juce::var units = document[row.arguments[0] == "history" ? "entries" : "units"];
        // A command has to give the array even when it was refused; it is then empty and matches a
        // row without outcomes. The unknown command is excused.
        ASSERT_TRUE (units.isArray() || ! isCommand) << out;
        // The conditional makes a copy of the array, or an empty one, and the loop keeps that
        // temporary alive until it ends.
        for (const juce::var& unit : units.isArray() ? *units.getArray() : juce::Array<juce::var>())
        {
            // History entries are not compared here, so the map stays empty, as it is in the
            // history rows.
            if (row.arguments[0] == "history")
                continue;
            const std::string uid = unit["uid"].isVoid() ? unread : unit["uid"].toString().toStdString();
            outcomes[uid] = unit[runCommand ? "outcome" : "needs"].toString().toStdString();
            for (const std::string& field : row.nulls)
            {
                // True when the entry starts with this UID and a space. The space keeps a UID from
                // matching a longer one that begins the same way.
                if (field.rfind (uid + " ", 0) == 0)
                {
                    // Cuts off the UID and the space: for "VRX-a firmware" the name starts at 5 +
                    // 1 = 6, which leaves "firmware".
                    EXPECT_TRUE (unit[field.substr (uid.size() + 1).c_str()].isVoid()) << field;
                }
            }
            if (runCommand && ! dryRun)
            {
                // Both number types are accepted, since a whole number of seconds may be parsed as
                // an integer. It is asked of units that were not written too, such as one up to
                // date.
                EXPECT_TRUE (unit["seconds"].isDouble() || unit["seconds"].isInt());
            }
        }
        // Compares the whole map, so a unit too many or too few fails the row as surely as a wrong
        // outcome.
        EXPECT_EQ (outcomes, row.outcomes);
    }
    // What every row's run left in the history.
    EXPECT_TRUE (SchemaCheck::JournalLines (folder.path + "/state/VRX Updater/history.jsonl"));
}
}
