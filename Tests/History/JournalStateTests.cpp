// The journal through the states of an update, with the command line and the
// simulated unit: each row a sequence of runs, power-cycles and lists, then
// what `list` says the unit needs and the state of its last record.

#include "History/HistoryLog.h"
#include "History/UpdateRecords.h"

#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What a row does, in order.
enum class Step
{
    Update,            // update --json: exit 0, the unit written
    UpdateNothing,     // update --json: exit 2, nothing written
    Reinstall,         // update --reinstall --json: exit 0
    Reset,             // factory-reset --unit VRX-a --json: exit 0
    PowerCycle,        // the unit restarts
    List               // list --json: the "needs" read
};

struct Row
{
    const char* name;
    std::string journal;          // lines written before the first step
    std::vector<Step> steps;
    const char* needs;            // what list says at the end
    const char* state;            // of the last record that wrote the unit; "" for none
    const char* versionSeen;      // of that record, when it was checked
};

void PrintTo (const Row& row, std::ostream* out)
{
    *out << row.name;
}

// A started line and an ended one as an earlier run of this program wrote them.
std::string Started (const char* time)
{
    return std::string (R"j({"event":"started","time":")j") + time
         + R"j(","source":"window","mode":"standard","uid":"VRX-a","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)",)j"
           R"j("versionBeforeWord":"0x01000007","imageToInstall":"2.0.1 (build 3)","imageVersionWord":"0x02000103"})j"
           "\n";
}

std::string Updated (const char* time)
{
    return std::string (R"j({"time":")j") + time
         + R"j(","source":"window","mode":"standard","uid":"VRX-a","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)",)j"
           R"j("versionBeforeWord":"0x01000007","imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"","seconds":4.0})j"
           "\n";
}

class JournalStates : public testing::TestWithParam<Row>
{
protected:
    ~JournalStates() override { folder.deleteRecursively(); }

    // The lines written before and by the runs, of every kind.
    void TearDown() override { EXPECT_TRUE (SchemaCheck::JournalLines (journal.getFullPathName().toStdString())); }

    juce::var LastWritingRecord() const
    {
        const auto records = FoldJournal (HistoryLog (journal).Read().entries).records;
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            if (! (*record)["state"].isVoid())
                return *record;
        return {};
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-journal-states-" + juce::Uuid().toString());
    juce::File journal = folder.getChildFile ("VRX Updater/history.jsonl");
    ScopedVariable state { "XDG_STATE_HOME", folder.getFullPathName().toStdString() };
};

TEST_P (JournalStates, ListAndJournalSayWhereTheUnitStands)
{
    const Row& row = GetParam();
    if (! row.journal.empty())
    {
        ASSERT_TRUE (journal.getParentDirectory().createDirectory());
        ASSERT_TRUE (journal.replaceWithText (row.journal));
    }
    PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA008, 1, 0x01000007) });

    std::string needs;
    for (const Step step : row.steps)
    {
        std::string out, err;
        switch (step)
        {
            case Step::Update: EXPECT_EQ (ProgramRun::Run ({ "update", "--json" }, out, err), 0) << err; break;
            case Step::UpdateNothing:
            {
                const juce::String before = daemon.Listing ("a")["state"].toString();
                EXPECT_EQ (ProgramRun::Run ({ "update", "--json" }, out, err), 2) << err;
                EXPECT_EQ (daemon.Listing ("a")["state"].toString(), before) << "written again";
                break;
            }
            case Step::Reinstall: EXPECT_EQ (ProgramRun::Run ({ "update", "--reinstall", "--json" }, out, err), 0) << err; break;
            case Step::Reset:
                EXPECT_EQ (ProgramRun::Run ({ "factory-reset", "--unit", "VRX-a", "--json" }, out, err), 0) << err;
                break;
            case Step::PowerCycle: ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::PowerCycle, "a"), ""); break;
            case Step::List:
                ASSERT_EQ (ProgramRun::Run ({ "list", "--json" }, out, err), 0) << err;
                needs = juce::JSON::parse (juce::String (out))["units"][0]["needs"].toString().toStdString();
                break;
        }
    }
    EXPECT_EQ (needs, row.needs);
    const juce::var record = LastWritingRecord();
    EXPECT_EQ (record["state"].toString(), row.state);
    EXPECT_EQ (record["versionSeen"].toString(), row.versionSeen);
}

const Row rows[] = {
    { "Updated", {}, { Step::Update, Step::List }, "awaiting power-cycle", "awaiting power-cycle", "" },
    // Not flashed again before its power-cycle; a reinstall is asked for.
    { "UpdatedTwice", {}, { Step::Update, Step::UpdateNothing, Step::List }, "awaiting power-cycle", "awaiting power-cycle", "" },
    { "Reinstalled", {}, { Step::Update, Step::Reinstall, Step::List }, "awaiting power-cycle", "awaiting power-cycle", "" },
    { "PowerCycled", {}, { Step::Update, Step::PowerCycle, Step::List }, "up to date", "verified", "2.0.1 (build 3)" },
    { "PowerCycledThenUpdateFindsNothing", {}, { Step::Update, Step::PowerCycle, Step::UpdateNothing, Step::List },
      "up to date", "verified", "2.0.1 (build 3)" },
    { "Reset", {}, { Step::Reset, Step::List }, "awaiting power-cycle", "awaiting power-cycle", "" },
    { "ResetAndPowerCycled", {}, { Step::Reset, Step::PowerCycle, Step::List }, "update", "verified", "1.0.0 (build 7)" },
    // An earlier program's update that never ended: named, then updated.
    { "Interrupted", Started ("2026-12-16T19:03:00.000Z"), { Step::List }, "interrupted", "interrupted", "" },
    { "InterruptedThenUpdated", Started ("2026-12-16T19:03:00.000Z"), { Step::Update, Step::List }, "awaiting power-cycle",
      "awaiting power-cycle", "" },
    // Recorded as updated, but the unit runs its old firmware and holds no
    // update: it was power-cycled and the firmware did not take.
    { "DidNotTake", Started ("2026-12-16T19:03:00.000Z") + Updated ("2026-12-16T19:03:04.000Z"), { Step::List }, "update",
      "did not take", "1.0.0 (build 7)" },
};

INSTANTIATE_TEST_SUITE_P (Sequences, JournalStates, testing::ValuesIn (rows),
                          [] (const testing::TestParamInfo<Row>& info) { return std::string (info.param.name); });
}
