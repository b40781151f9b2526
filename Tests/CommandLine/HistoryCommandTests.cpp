// `VRXUpdater history` over a prepared journal: one line per record, newest
// first, in the user's local time, with its state; `--json` the records
// themselves in the same order; each says its order; damaged lines said on
// standard error.

#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "Support/SampleJournal.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{
// Runs the real program against a journal prepared in a temporary folder and compares its exit
// status, standard output and standard error with exact expectations. The fixture sets the state
// folder and the time zone as environment variables, and ProgramRun hands this process's
// environment to the program it starts, so both must be in place before Run is called. Tests that
// need records call WriteJournal first; the others leave the journal absent or make its folder
// unusable. The text and JSON tests use the same sample, so their expected rows must stay in step.
class HistoryCommand : public testing::Test
{
protected:
    // Also clears up when a test has put a plain file at this path, since deleteRecursively
    // removes a file as well as a folder.
    ~HistoryCommand() override { folder.deleteRecursively(); }

    // An ASSERT returns only from the function it stands in, so a failure here marks the test as
    // failed but the calling test body still goes on.
    void WriteJournal (const std::string& text)
    {
        ASSERT_TRUE (journal.getParentDirectory().createDirectory());
        ASSERT_TRUE (journal.replaceWithText (text));
    }

    // The fresh Uuid keeps tests that run at the same time out of each other's journals. This
    // member must stay first, because journal and state are initialised from it in declaration
    // order.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-history-command-" + juce::Uuid().toString());
    juce::File journal = folder.getChildFile ("VRX Updater/history.jsonl");
    ScopedVariable state { "XDG_STATE_HOME", folder.getFullPathName().toStdString() };
    // A fixed zone makes the expected local times independent of the machine that runs the test.
    ScopedVariable zone { "TZ", newYorkTime };
};

TEST_F (HistoryCommand, OneLinePerRecordNewestFirstInLocalTime)
{
    WriteJournal (SampleJournal::Text());
    std::string out, err;
    // The status is 0 although the sample holds a damaged line: skipping one is a warning, not a
    // failure.
    ASSERT_EQ (ProgramRun::Run ({ "history" }, out, err), 0) << err;
    // Winter and summer time both: New York is five hours behind UTC in
    // December, four in June.
    EXPECT_EQ (out, "Updates in " + journal.getFullPathName().toStdString() + ", newest first:\n"
                    "16 Dec 2026 14:50  window  standard  VRX-e  1.0.0 (build 7) -> 2.0.1 (build 3)  updated  did not take (runs 1.0.0 (build 7))  4.0 s\n"
                    "16 Dec 2026 14:45  window  standard  VRX-d  1.0.0 (build 7) -> 2.0.1 (build 3)  interrupted\n"
                    "16 Dec 2026 14:30  command line  standard  VRX-c  2.0.1 (build 3)  up to date  0.1 s\n"
                    "16 Dec 2026 14:30  command line  file  VRX-b  1.0.0 (build 7) -> good.hex  failed (Error (00400000))  1.5 s\n"
                    "16 Dec 2026 14:27  window  standard  VRX-a  1.0.0 (build 7) -> 2.0.1 (build 3)  updated  verified  4.0 s\n"
                    "1 Jun 2026 08:00  window  standard  VRX-old  1.0.0 (build 7) -> 2.0.1 (build 3)  updated  awaiting power-cycle  4.0 s\n");
    // The number is a line of the journal, not a place in the printed list, which has only six
    // records.
    EXPECT_EQ (err, "VRXUpdater: history line 8 is damaged; skipped\n");
}

TEST_F (HistoryCommand, JsonHoldsTheRecordsNewestFirstAsTheTextDoes)
{
    WriteJournal (SampleJournal::Text());
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 0) << err;
    EXPECT_EQ (err, "VRXUpdater: history line 8 is damaged; skipped\n");
    const juce::var document = juce::JSON::parse (juce::String (out));
    // Text that does not parse gives a void document, which stops here with the output shown,
    // before getArray() is dereferenced below.
    ASSERT_TRUE (document["entries"].isArray()) << out;
    EXPECT_EQ (document["command"].toString(), "history");
    EXPECT_EQ (document["file"].toString(), journal.getFullPathName());
    EXPECT_EQ (document["order"].toString(), "newest first");

    struct Expected
    {
        const char* uid;
        const char* state;   // nullptr: null
        const char* outcome;
        const char* started;
        const char* time;
        const char* versionSeen;
    };
    // The order is that of the text test, and the checks after the loop rely on it too. Times stay
    // in UTC here: 19:50 for VRX-e is the 14:50 of the text output.
    const Expected expected[] = {
        { "VRX-e", "did not take", "updated", "2026-12-16T19:50:00.000Z", "2026-12-16T19:50:04.000Z", "1.0.0 (build 7)" },
        { "VRX-d", "interrupted", "interrupted", "2026-12-16T19:45:00.000Z", "2026-12-16T19:45:00.000Z", nullptr },
        { "VRX-c", nullptr, "up to date", nullptr, "2026-12-16T19:30:01.600Z", nullptr },
        { "VRX-b", "failed", "failed", "2026-12-16T19:30:00.000Z", "2026-12-16T19:30:01.500Z", nullptr },
        { "VRX-a", "verified", "updated", "2026-12-16T19:27:10.000Z", "2026-12-16T19:27:14.012Z", "2.0.1 (build 3)" },
        { "VRX-old", "awaiting power-cycle", "updated", nullptr, "2026-06-01T12:00:00.000Z", nullptr },
    };
    const auto& entries = *document["entries"].getArray();
    // Must be fatal, because the loop uses the same index for both lists and would run past the
    // end of expected if there were more entries.
    ASSERT_EQ (entries.size(), int (std::size (expected)));
    // A void value would otherwise turn into an empty string. A property that is absent is void
    // too, so it also reads as "null".
    const auto text = [] (const juce::var& value) { return value.isVoid() ? juce::String ("null") : value.toString(); };
    for (int i = 0; i < entries.size(); ++i)
    {
        const Expected& row = expected[i];
        SCOPED_TRACE (row.uid);
        EXPECT_EQ (text (entries[i]["uid"]), row.uid);
        EXPECT_EQ (text (entries[i]["state"]), row.state != nullptr ? row.state : "null");
        EXPECT_EQ (text (entries[i]["outcome"]), row.outcome);
        EXPECT_EQ (text (entries[i]["started"]), row.started != nullptr ? row.started : "null");
        EXPECT_EQ (text (entries[i]["time"]), row.time);
        EXPECT_EQ (text (entries[i]["versionSeen"]), row.versionSeen != nullptr ? row.versionSeen : "null");
        // Asks for the property itself, since the text helper could not tell an absent one from a
        // null.
        EXPECT_FALSE (entries[i].hasProperty ("event"));
    }
    // Index 3 is VRX-b, the one failed row.
    EXPECT_EQ (entries[3]["error"].toString(), "Error (00400000)");
    EXPECT_EQ (entries[3]["imageToInstall"].toString(), "good.hex");
}

// WriteJournal is not called, so neither the folder nor the journal exists, and that counts as an
// empty history with status 0.
TEST_F (HistoryCommand, AnEmptyHistorySaysSo)
{
    std::string out, err;
    ASSERT_EQ (ProgramRun::Run ({ "history" }, out, err), 0) << err;
    EXPECT_EQ (out, "No updates yet (" + journal.getFullPathName().toStdString() + ").\n");
    EXPECT_EQ (err, "");
}

// A history that cannot be read (its state folder is a file) is no empty
// one: the command says why and fails, in text and in JSON alike.
TEST_F (HistoryCommand, AHistoryThatCannotBeReadFails)
{
    // With a file where the state folder belongs, opening any path below it fails with "Not a
    // directory", which differs from the journal merely being absent.
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    const std::string why = "cannot read the history " + journal.getFullPathName().toStdString() + ": Not a directory";
    {
        std::string out, err;
        EXPECT_EQ (ProgramRun::Run ({ "history" }, out, err), 66);
        EXPECT_EQ (out, "");
        EXPECT_EQ (err, "VRXUpdater: " + why + "\n");
    }
    std::string out, err;
    // In JSON the reason goes into the document on standard output, beside an empty list of
    // entries, and the status is the same as for text.
    EXPECT_EQ (ProgramRun::Run ({ "history", "--json" }, out, err), 66);
    EXPECT_TRUE (SchemaCheck::Matches ("history.schema.json", out));
    const juce::var document = juce::JSON::parse (juce::String (out));
    EXPECT_EQ (document["error"].toString().toStdString(), why);
    EXPECT_EQ (document["exitStatus"], juce::var (66));
    EXPECT_EQ (document["file"].toString(), journal.getFullPathName());
    EXPECT_EQ (document["entries"].size(), 0);
}
}
