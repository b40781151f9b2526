// The published schemas have teeth: each accepts the documents and journal
// lines the program writes, and refuses what the command line printed before
// it became a contract (nothing at all, values made up for a unit it could
// not read, 0 or 2 for a run that did not happen) and other slips a script
// would trip over. Every row changes one thing in a valid text.

#include "SchemaCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A text paired with the schema that must accept it. Both tests draw on these constants: the first
// checks them as they are, the second damages copies of them.
struct Valid
{
    const char* schema;
    std::string text;
};

// The firmware word holds the version a byte at a time: 0x01000007 reads 01, 00, 00, 07, which is
// 1.0.0 (build 7).
const Valid list { "list.schema.json",
                   R"j({"command":"list","exitStatus":0,"error":null,"summary":"1 unit needs updating.","powerCycleNeeded":false,"units":[)j"
                   R"j({"uid":"VRX-a","deviceId":"0xA008","hardwareRevision":1,"firmware":"1.0.0 (build 7)",)j"
                   R"j("firmwareWord":"0x01000007","needs":"update"}]})j" };
// Nothing attached is still a complete list document: the error is a text instead of null, the
// units are an empty array, and the exit status is 3.
const Valid noUnits { "list.schema.json",
                      R"j({"command":"list","exitStatus":3,"error":"No VRX units found.","summary":"No VRX units found.",)j"
                      R"j("powerCycleNeeded":false,"units":[]})j" };
// A standard update carries neither "file" nor "imageVersionWord", so acceptance here shows that
// the schema does not demand them of every unit.
const Valid run { "run.schema.json",
                  R"j({"command":"update","exitStatus":0,"error":null,"summary":"1 of 1 unit updated.","problem":"",)j"
                  R"j("powerCycleNeeded":true,"dryRun":false,"units":[{"time":"2026-12-16T19:27:16.585Z","source":"command line",)j"
                  R"j("mode":"standard","uid":"VRX-a","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)",)j"
                  R"j("versionBeforeWord":"0x01000007","imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"","seconds":4.0}]})j" };
// Kept apart from packageRun so that the row FileInstallWithoutItsFile can cut out exactly this
// text. It is a bare member without a comma on either side; whoever inserts or removes it deals
// with the comma before it.
const std::string packageFile = R"j("file":{"name":"a008.vrxfw","bytes":2210,)j"
                                R"j("sha256":"5d2c7b3e1c6f0f5e8a7d9b4c3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f",)j"
                                R"j("imageSha256":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",)j"
                                R"j("keyId":"404A443F810D7700","version":"2.0.2 (build 1)"})j";
// In file mode "imageInstalled" is the file's name, and the version stands in the file's own
// member: 2.0.2 (build 1), the same as the word 0x02000201 before it.
const Valid packageRun { "run.schema.json",
                         R"j({"command":"update","exitStatus":0,"error":null,"summary":"1 of 1 units updated.","problem":"",)j"
                         R"j("powerCycleNeeded":true,"dryRun":false,"units":[{"time":"2026-12-16T19:27:16.585Z","source":"command line",)j"
                         R"j("mode":"file","uid":"VRX-a","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)",)j"
                         R"j("versionBeforeWord":"0x01000007","imageInstalled":"a008.vrxfw","outcome":"updated","error":"","seconds":4.0,)j"
                         R"j("imageVersionWord":"0x02000201",)j" + packageFile + "}]}" };
// A known command with a bad option still gets a run document, with no units and exit status 64.
// An unknown command gets the smaller noCommand document instead.
const Valid refused { "run.schema.json",
                      R"j({"command":"update","exitStatus":64,"error":"update: unknown option '--force'",)j"
                      R"j("summary":"update: unknown option '--force'","problem":"","powerCycleNeeded":false,"dryRun":false,"units":[]})j" };
// Written before the outcome is known, so it says "imageToInstall" where the ended line says
// "imageInstalled". Its time is 4 s before that of the ended line, which matches the 4.0 seconds
// recorded there.
const Valid started { "journal-line.schema.json",
                      R"j({"event":"started","time":"2026-12-16T19:27:12.585Z","source":"window","mode":"standard","uid":"VRX-a",)j"
                      R"j("deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
                      R"j("imageToInstall":"2.0.1 (build 3)","imageVersionWord":"0x02000103"})j" };
// The line for a finished unit has no "event" member; its absence is what sets it apart from the
// started and checked lines, and the row EndedLineWithAnEvent relies on that.
const Valid ended { "journal-line.schema.json",
                    R"j({"time":"2026-12-16T19:27:16.585Z","source":"window","mode":"standard","uid":"VRX-a","deviceId":"0xA008",)j"
                    R"j("versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007","imageInstalled":"2.0.1 (build 3)",)j"
                    R"j("outcome":"updated","error":"","seconds":4.0})j" };
// A later look at the unit has outcomes of its own, such as "verified", and reports the version
// seen rather than an image installed.
const Valid checked { "journal-line.schema.json",
                      R"j({"event":"checked","time":"2026-12-16T19:40:00.000Z","source":"window","uid":"VRX-a","outcome":"verified",)j"
                      R"j("versionSeen":"2.0.1 (build 3)","versionSeenWord":"0x02000103"})j" };
// An entry for a unit whose run never recorded an end: image and duration are null, and both
// outcome and state say "interrupted". Three rows below each break one of these ties between
// members.
const Valid history { "history.schema.json",
                      R"j({"command":"history","exitStatus":0,"error":null,"file":"/h/history.jsonl","order":"newest first","entries":[)j"
                      R"j({"time":"2026-12-16T19:45:00.000Z","source":"window","mode":"standard","uid":"VRX-d","deviceId":"0xA008",)j"
                      R"j("versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007","imageToInstall":"2.0.1 (build 3)",)j"
                      R"j("started":"2026-12-16T19:45:00.000Z","outcome":"interrupted","imageInstalled":null,"error":"",)j"
                      R"j("seconds":null,"state":"interrupted","checked":null,"versionSeen":null}]})j" };
// In a raw string the \n stays two characters, the JSON escape, so the row that replaces this text
// must spell it in a raw string too.
const Valid help { "command-line.schema.json",
                   R"j({"command":"help","exitStatus":0,"error":null,"help":"Usage: VRXUpdater [--one-block-per-tick]\n"})j" };
const Valid version { "command-line.schema.json",
                      R"j({"command":"version","exitStatus":0,"error":null,"version":"2.0.6","firmware":"2.0.1 (build 3)"})j" };
const Valid noCommand { "command-line.schema.json",
                        R"j({"command":null,"exitStatus":64,"error":"unknown command 'upgrade' (see VRXUpdater help)"})j" };

// This gives the refusals below their meaning: a schema that refused everything would pass that
// test, but not this one.
TEST (Schemas, AcceptWhatTheProgramWrites)
{
    for (const Valid& valid : { list, noUnits, run, packageRun, refused, started, ended, checked, history, help, version, noCommand })
        EXPECT_TRUE (SchemaCheck::Matches (valid.schema, valid.text));
}

// One damaging edit: the text `from` in a valid document becomes `to`, and the result must be
// refused by the same schema.
struct Slip
{
    const char* name;
    // A reference, so it must name one of the constants above, which outlive the table, and not a
    // temporary.
    const Valid& valid;
    // Only the first occurrence is replaced, so it has to be long enough to hit the intended
    // place.
    std::string from;   // in the valid text; the whole text when empty
    std::string to;
};

TEST (Schemas, RefuseWhatAScriptWouldTripOver)
{
    // Many rows leave every member well formed by itself and break only a tie between two of them.
    // AwaitingWithoutAPowerCycle, for example, sets a permitted "needs" value but leaves
    // "powerCycleNeeded" false. A new row should start from a text that the test above accepts.
    const Slip slips[] = {
        { "NothingPrinted", run, "", "" },
        { "TwoDocuments", list, "", list.text + "\n" + list.text },
        // Values made up for a unit that could not be read.
        { "ReadValuesOfAUnitInUse", list, R"j("needs":"update")j", R"j("needs":"in use")j" },
        { "EmptyUid", list, R"j("uid":"VRX-a")j", R"j("uid":"")j" },
        { "DeviceIdZero", list, R"j("deviceId":"0xA008")j", R"j("deviceId":"0x0000")j" },
        { "RevisionAsText", list, R"j("hardwareRevision":1)j", R"j("hardwareRevision":"1")j" },
        { "UnknownNeed", list, R"j("needs":"update")j", R"j("needs":"needs updating")j" },
        // An exit status that hides that nothing ran.
        { "NoUnitsExitZero", noUnits, R"j("exitStatus":3)j", R"j("exitStatus":0)j" },
        { "UsageErrorAsNothingToDo", refused, R"j("exitStatus":64)j", R"j("exitStatus":2)j" },
        { "FieldMissing", run, R"j("problem":"",)j", "" },
        { "FieldAdded", run, R"j("problem":"",)j", R"j("problem":"","warnings":[],)j" },
        { "UpdatedWithoutItsImage", run, R"j("imageInstalled":"2.0.1 (build 3)")j", R"j("imageInstalled":null)j" },
        // What a unit was given goes with its image, and a file install names its file.
        { "FileOfAStandardUpdate", run, R"j("imageInstalled":"2.0.1 (build 3)")j",
          R"j("imageInstalled":"2.0.1 (build 3)","file":{"name":"a008.vrxfw"})j" },
        { "FileOfAUnitNotWritten", packageRun, R"j("imageInstalled":"a008.vrxfw","outcome":"updated","error":"")j",
          R"j("imageInstalled":null,"outcome":"not reached","error":"did not answer")j" },
        { "FileInstallWithoutItsFile", packageRun, "," + packageFile, "" },
        { "SecondsAsText", run, R"j("seconds":4.0)j", R"j("seconds":"4.0")j" },
        { "TimeWithoutZone", run, R"j("2026-12-16T19:27:16.585Z")j", R"j("2026-12-16T19:27:16")j" },
        { "DryRunThatWroteAUnit", run, R"j("dryRun":false)j", R"j("dryRun":true)j" },
        { "ResetToAnotherImage", run, R"j("outcome":"updated")j", R"j("outcome":"reset")j" },
        { "StartedWithoutDeviceId", started, R"j("deviceId":"0xA008",)j", "" },
        { "StartedFileWithoutItsFile", started, R"j("mode":"standard")j", R"j("mode":"file")j" },
        { "EndedLineWithAnEvent", ended, R"j({"time")j", R"j({"event":"ended","time")j" },
        { "CheckedWithARunOutcome", checked, R"j("outcome":"verified")j", R"j("outcome":"updated")j" },
        { "InterruptedThatTookTime", history, R"j("seconds":null)j", R"j("seconds":4.0)j" },
        { "InterruptedWithoutItsState", history, R"j("state":"interrupted")j", R"j("state":null)j" },
        { "CheckedWithoutAPowerCycle", history, R"j("checked":null)j", R"j("checked":"2026-12-16T19:50:00.000Z")j" },
        { "NoCommandExitTwo", noCommand, R"j("exitStatus":64)j", R"j("exitStatus":2)j" },
        // A fleet would not power-cycle a machine that needs it.
        { "UpdatedWithoutAPowerCycle", run, R"j("powerCycleNeeded":true)j", R"j("powerCycleNeeded":false)j" },
        { "AwaitingWithoutAPowerCycle", list, R"j("needs":"update")j", R"j("needs":"awaiting power-cycle")j" },
        { "HelpWithoutItsText", help, R"j("help":"Usage: VRXUpdater [--one-block-per-tick]\n")j", R"j("help":null)j" },
        { "VersionRefusedAsDone", version, R"j("error":null)j", R"j("error":"version: unknown option '--all'")j" },
    };
    for (const Slip& slip : slips)
    {
        SCOPED_TRACE (slip.name);
        // With an empty `from`, `to` is the whole text: NothingPrinted sends zero bytes,
        // TwoDocuments sends the list twice.
        std::string text = slip.to;
        if (! slip.from.empty())
        {
            // A fresh copy for each row, so that edits never add up and a refusal can be put down
            // to this slip alone.
            text = slip.valid.text;
            const size_t at = text.find (slip.from);
            // A row whose text no longer occurs, say after a constant was reworded, would test
            // nothing. The assertion names that text and ends the test there, before replace is
            // called with npos, which would throw.
            ASSERT_NE (at, std::string::npos) << slip.from;
            text.replace (at, slip.from.size(), slip.to);
        }
        // An expectation rather than an assertion, so one slip that gets through does not hide the
        // rows after it.
        EXPECT_FALSE (SchemaCheck::Matches (slip.valid.schema, text));
    }
}
}
