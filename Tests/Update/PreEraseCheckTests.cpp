// The last check before the erase: a run planned before another program of
// the same user did something to a unit finds out right before it would
// erase it, leaves it with an outcome that says why, and erases nothing. The
// other program is a second engine with its own client and its own journal
// over the same units and the same history file, as a command line beside
// the window is. The dry run judges a unit by the same check.

#include "EngineTestSupport.h"

#include "CommandLine/DryRun.h"
#include "History/HistoryJournal.h"
#include "History/UnitLockFile.h"
#include "Json/UnitJson.h"

#include <sstream>

namespace
{
using namespace EngineTest;

// Another program: an engine of its own over the same units and history.
class OtherProgram final
{
public:
    OtherProgram (EngineRig& onRig, const juce::File& history) : rig (onRig), journal (HistoryLog (history), "command line", {})
    {
        auto client = std::make_unique<VRX_UpdateClientInterface> (
            std::chrono::seconds (10), [this] (std::chrono::milliseconds pause) { rig.daemon.AdvanceClock (pause); });
        engine = std::make_unique<UpdateEngine> (std::move (client), presenter, [this] { return rig.Now(); });
        engine->SetJournal (&journal);
        engine->Initialize();
    }

    // Ticks both programs (the units' clock moves on) until this one is idle.
    bool RunToIdle()
    {
        for (int i = 0; i < 5000 && engine->State() != EngineState::Idle; ++i)
            Step();
        return engine->State() == EngineState::Idle;
    }

    void Step()
    {
        rig.Tick();
        engine->Tick();
    }

    EngineRig& rig;
    HistoryJournal journal;
    RecordingPresenter presenter;
    std::unique_ptr<UpdateEngine> engine;
};

class PreEraseCheckTest : public testing::Test
{
protected:
    juce::File History() const { return juce::File (folder.path + "/history.jsonl"); }

    std::string WriteImage()
    {
        const std::string path = folder.path + "/good.hex";
        WriteFile (path, SmallImageHex (0xA008, 1, 0x02000104, 5000));
        return path;
    }

    PlatformTest::TemporaryFolder folder;
};

struct Row
{
    const char* what;                                  // what the other program did before the erase
    std::function<void (OtherProgram&, const std::string& file)> act;
    UnitOutcome outcome;                               // of the run planned before
    const char* status;                                // the run's words for the unit
    const char* dryRunOutcome;                         // what a dry run says of the unit then
    int erases;                                        // the unit's erases: the other program's alone
};

std::vector<Row> Rows()
{
    const auto updates = [] (OtherProgram& other, const std::string&) {
        other.engine->StartUpdates();
        ASSERT_TRUE (other.RunToIdle());
    };
    const auto resets = [] (OtherProgram& other, const std::string&) {
        ASSERT_TRUE (other.engine->SelectFactoryReset());
        other.engine->StartUpdates ("VRX-a");
        ASSERT_TRUE (other.RunToIdle());
    };
    const auto installs = [] (OtherProgram& other, const std::string& file) {
        ASSERT_TRUE (other.engine->ChooseFile (file));
        other.engine->StartUpdates ("VRX-a");
        ASSERT_TRUE (other.RunToIdle());
    };
    const auto writes = [] (OtherProgram& other, const std::string&) {
        other.engine->StartUpdates();
        other.Step();
        ASSERT_TRUE (other.engine->IsUpdatingUnit());
    };
    // Another unit answers to the UID now: the one planned for was pulled.
    const auto replaces = [] (OtherProgram& other, const std::string&) {
        ASSERT_EQ (other.rig.daemon.Control (ControlCommand::Unplug, "a"), "");
        UnitDescription stranger = TimedUnit ("stranger", 0xA016, 1, 0x01000007);
        stranger.deviceUid = "VRX-a";
        const juce::String json = juce::JSON::toString (UnitJson::UnitToJson (stranger));
        ASSERT_EQ (other.rig.daemon.Control (ControlCommand::Plug, "", json.toStdString()), "");
        ASSERT_TRUE (other.rig.DeliverUntil ([&other] {
            const UnitRecord* unit = other.rig.Listed ("a");
            return unit != nullptr && unit->deviceId == 0xA016 && unit->status == ClientStatus::Ok;
        }));
    };
    return {
        { "updated it", updates, UnitOutcome::AwaitingPowerCycle,
          "VRX-a was updated meanwhile by another program; it awaits its power-cycle.", "awaiting power-cycle", 1 },
        { "reset it", resets, UnitOutcome::AwaitingPowerCycle,
          "VRX-a was reset meanwhile by another program; it awaits its power-cycle.", "awaiting power-cycle", 1 },
        { "installed a file on it", installs, UnitOutcome::AwaitingPowerCycle,
          "VRX-a was given good.hex meanwhile by another program; it awaits its power-cycle.", "awaiting power-cycle", 1 },
        { "holds it", {}, UnitOutcome::NotReached, "VRX-a is being updated by another program.", "in use", 0 },
        { "is writing it", writes, UnitOutcome::NotReached, "VRX-a is being updated by another program.", "in use", 1 },
        { "put another unit under its UID", replaces, UnitOutcome::NotReached,
          "VRX-a now answers as VRX-a (device-id 0xA016): it is not the unit this run was planned for.", nullptr, 0 },
    };
}

// The window's run (its worker runs this engine) and the command line's:
// planned, held before the erase, then let go after the other program acted.
TEST_F (PreEraseCheckTest, ARunPlannedBeforeAnotherProgramActedErasesNothing)
{
    const std::string file = WriteImage();
    for (const Row& row : Rows())
    {
        SCOPED_TRACE (row.what);
        const juce::File history = History();
        history.deleteFile();
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
        HistoryJournal journal (HistoryLog (history), "window", {});
        rig.engine->SetJournal (&journal);
        bool held = true;
        rig.engine->SetUnitGate ([&held] { return ! held; });
        rig.Press();
        ASSERT_EQ (rig.engine->State(), EngineState::Paused);

        OtherProgram other (rig, history);
        std::unique_ptr<UnitClaim> claim;
        if (row.act)
            row.act (other, file);
        else
            ASSERT_EQ (UnitLockFile::Take (folder.path, "VRX-a", claim), UnitLockFile::Taken::Here);

        held = false;
        ASSERT_TRUE (rig.RunToIdle());
        ASSERT_FALSE (rig.presenter.runs.empty());
        EXPECT_EQ (rig.presenter.runs.back().at (0).second, row.outcome);
        EXPECT_EQ (rig.View().status.text, row.status);
        const std::string key = rig.Listed ("a") != nullptr && rig.Listed ("a")->deviceId == 0xA016 ? "stranger" : "a";
        EXPECT_EQ (rig.Property (key, "erases"), std::to_string (row.erases));

        claim.reset();
        ASSERT_TRUE (other.RunToIdle());
        rig.engine->SetJournal (nullptr);
    }
}

// A dry run after the other program acted says what the run would find.
TEST_F (PreEraseCheckTest, ADryRunSaysWhatTheRunWouldFind)
{
    const std::string file = WriteImage();
    for (const Row& row : Rows())
    {
        if (row.dryRunOutcome == nullptr)
            continue;   // a dry run plans from its own scan: the new unit is simply the one listed
        SCOPED_TRACE (row.what);
        const juce::File history = History();
        history.deleteFile();
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
        HistoryJournal journal (HistoryLog (history), "command line", {});
        rig.engine->SetJournal (&journal);
        OtherProgram other (rig, history);
        std::unique_ptr<UnitClaim> claim;
        if (row.act)
            row.act (other, file);
        else
            ASSERT_EQ (UnitLockFile::Take (folder.path, "VRX-a", claim), UnitLockFile::Taken::Here);
        // The dry run's own scan, as the command line makes one first.
        rig.access->rescanRequested() = true;
        rig.Tick();

        CommandArguments arguments;
        arguments.command = CommandArguments::Command::Update;
        arguments.dryRun = true;
        JsonReport report ("update", true);
        std::ostringstream out;
        DryRun::Plan (*rig.engine, arguments, {}, &report, out);
        std::ostringstream printed;
        report.Print (printed, 0);
        const juce::var document = juce::JSON::parse (juce::String (printed.str()));
        EXPECT_EQ (document["units"][0]["outcome"].toString().toStdString(), row.dryRunOutcome) << printed.str();
        EXPECT_EQ (rig.Property ("a", "erases"), std::to_string (row.erases));

        claim.reset();
        ASSERT_TRUE (other.RunToIdle());
        rig.engine->SetJournal (nullptr);
    }
}

// Two runs at once over the same units, each planned before the other
// started: every unit is erased once, by whichever program reached it first.
TEST_F (PreEraseCheckTest, TwoRunsAtOnceEraseEachUnitOnce)
{
    const juce::File history = History();
    // The first program's first unit erases slowly: the second updates b
    // meanwhile, long before the first reaches it.
    UnitDescription slow = TimedUnit ("s", 0xA008, 1, 0x01000007);
    slow.timing.erase = std::chrono::seconds (5);
    EngineRig rig ({ slow, TimedUnit ("b", 0xA008, 1, 0x01000007) });
    HistoryJournal journal (HistoryLog (history), "window", {});
    rig.engine->SetJournal (&journal);
    OtherProgram other (rig, history);
    rig.Press();
    other.engine->StartUpdates();
    for (int i = 0; i < 5000 && (rig.engine->InRun() || other.engine->InRun()); ++i)
        other.Step();
    EXPECT_FALSE (rig.engine->InRun());
    EXPECT_FALSE (other.engine->InRun());
    EXPECT_EQ (rig.Property ("s", "erases"), "1");
    EXPECT_EQ (rig.Property ("b", "erases"), "1");
    rig.engine->SetJournal (nullptr);
}
}

namespace
{
// The journal changes with this program's own records too: looking at it
// while idle finds nothing new in them, so the run's last words stay; a
// record of another program's makes way for what the next scan finds.
TEST_F (PreEraseCheckTest, OnlyAnotherProgramsRecordsTakeTheLastWordsAway)
{
    const juce::File history = History();
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA008, 1, 0x01000007) });
    HistoryJournal journal (HistoryLog (history), "window", {});
    rig.engine->SetJournal (&journal);
    ASSERT_TRUE (rig.engine->SelectFactoryReset());
    ASSERT_TRUE (rig.engine->ChooseUnit ("VRX-a"));
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    const UpdateView ended = rig.View();
    ASSERT_EQ (ended.message.text, "Power-cycle VRX-a to start its factory firmware.");
    for (int i = 0; i < 30; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().message.text, ended.message.text);

    OtherProgram other (rig, history);
    other.engine->StartUpdates ("VRX-b");
    ASSERT_TRUE (other.RunToIdle());
    ASSERT_TRUE (rig.TickUntil ([&rig] { return rig.View().device.text == "2 units are awaiting their power-cycle."; }, 30))
        << rig.View().device.text;
    EXPECT_FALSE (rig.View().message.visible);
    rig.engine->SetJournal (nullptr);
}
}
