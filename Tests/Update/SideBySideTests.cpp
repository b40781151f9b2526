// Units updated side by side: four units, one at a time, two at a time and
// all at once, each way a unit can end early played by the simulator on the
// second unit. Whatever the number of jobs, every unit ends as it would on
// its own, a failure lets the units at work finish and starts no further
// one, each unit's journal lines are written as it goes, and no unit stays
// open.

#include "EngineTestSupport.h"

#include <algorithm>
#include <map>
#include <set>
#include <optional>

namespace
{
using namespace EngineTest;

// Keeps each unit's journal lines in the order they were written.
class RecordingJournal final : public UpdateJournal
{
public:
    void Started (const RunPlan&, const PlannedUnit& unit, const ImageToInstall&) override
    {
        lines[unit.uid].push_back ("started");
    }
    void Settled (const RunPlan&, const PlannedUnit& unit) override
    {
        lines[unit.uid].push_back (std::string ("settled ") + OutcomeName (unit.outcome));
    }
    void Checked (const std::string&, bool, uint32_t) override {}
    JournalStanding StandingOf (const std::string&) const override { return {}; }
    JournalStanding LatestStandingOf (const std::string&) override { return {}; }
    bool RereadIfChanged() override { return false; }
    std::unique_ptr<UnitClaim> Claim (const std::string&) override { return std::make_unique<UnitClaim>(); }

    std::map<std::string, std::vector<std::string>> lines;
};

enum class Ending
{
    AllFine,
    EraseError,          // the second unit's erase fails
    PulledWhileWritten,  // the second unit is unplugged after its first block
    HeldAtItsTurn,       // another application holds the second unit
    Silent               // the second unit stops answering after its first block
};

using O = UnitOutcome;
constexpr O up = O::Updated, failed = O::Failed, left = O::Pending, notReached = O::NotReached;

struct Row
{
    const char* name;
    Ending ending;
    size_t jobs;
    std::vector<UnitOutcome> outcomes;   // of VRX-a to VRX-d
};

const Row rows[] = {
    { "all fine, one at a time", Ending::AllFine, 1, { up, up, up, up } },
    { "all fine, two at a time", Ending::AllFine, 2, { up, up, up, up } },
    { "all fine, all at once", Ending::AllFine, 4, { up, up, up, up } },
    // A failure starts no further unit; the units at work finish.
    { "erase error, one at a time", Ending::EraseError, 1, { up, failed, left, left } },
    { "erase error, two at a time", Ending::EraseError, 2, { up, failed, left, left } },
    { "erase error, all at once", Ending::EraseError, 4, { up, failed, up, up } },
    { "pulled, one at a time", Ending::PulledWhileWritten, 1, { up, failed, left, left } },
    { "pulled, two at a time", Ending::PulledWhileWritten, 2, { up, failed, left, left } },
    { "pulled, all at once", Ending::PulledWhileWritten, 4, { up, failed, up, up } },
    // A unit held elsewhere is passed over, as one at a time passes it over.
    { "held, one at a time", Ending::HeldAtItsTurn, 1, { up, notReached, up, up } },
    { "held, two at a time", Ending::HeldAtItsTurn, 2, { up, notReached, up, up } },
    { "held, all at once", Ending::HeldAtItsTurn, 4, { up, notReached, up, up } },
    { "silent, one at a time", Ending::Silent, 1, { up, failed, left, left } },
    { "silent, two at a time", Ending::Silent, 2, { up, failed, left, left } },
    { "silent, all at once", Ending::Silent, 4, { up, failed, up, up } },
};

std::vector<std::string> LinesFor (UnitOutcome outcome)
{
    switch (outcome)
    {
        case O::Updated:
        case O::Failed: return { "started", std::string ("settled ") + OutcomeName (outcome) };
        case O::Pending: return {};
        default: return { std::string ("settled ") + OutcomeName (outcome) };
    }
}

TEST (EngineSideBySide, EachUnitEndsAsOnItsOwnAndAFailureStartsNoFurtherUnit)
{
    const std::vector<std::string> keys { "a", "b", "c", "d" };
    const std::string carriedCrc = EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard);
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<UnitDescription> units;
        for (const std::string& key : keys)
            units.push_back (TimedUnit (key, 0xA008, 1, 0x01000007));
        // Once the unit is silent its calls give up after 50 ms, not 2 s.
        std::optional<PlatformTest::ScopedReplyTimeout> shortWait;
        EngineRig rig (units);
        RecordingJournal journal;
        rig.engine->SetJournal (&journal);
        rig.engine->SetJobs (row.jobs);
        if (row.ending == Ending::EraseError)
        {
            ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "b", R"({"eraseError": "0x00400000"})"), "");
        }
        if (row.ending == Ending::HeldAtItsTurn)
        {
            ASSERT_EQ (rig.daemon.Control (ControlCommand::Hold, "b"), "");
        }

        rig.Press();
        size_t mostAtWork = 0;
        bool injected = false;
        for (int i = 0; i < 20000 && rig.engine->State() != EngineState::Idle; ++i)
        {
            rig.Tick();
            mostAtWork = std::max (mostAtWork, rig.engine->UnitsAtWork().size());
            const bool afterFirstBlock = row.ending == Ending::PulledWhileWritten || row.ending == Ending::Silent;
            if (afterFirstBlock && ! injected && rig.Property ("b", "bytesReceived") != "0")
            {
                injected = true;
                if (row.ending == Ending::Silent)
                {
                    shortWait.emplace (50ms);
                    ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "b", R"({"replyDelayMs": 60000})"), "");
                }
                else
                {
                    ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "b"), "");
                }
            }
        }
        ASSERT_EQ (rig.engine->State(), EngineState::Idle);
        shortWait.reset();
        EXPECT_FALSE (rig.View().busy) << "no spinner once no unit is at work";
        EXPECT_FALSE (rig.View().progressVisible);
        EXPECT_LE (mostAtWork, row.jobs);
        if (row.ending == Ending::AllFine)
        {
            EXPECT_EQ (mostAtWork, row.jobs) << "units side by side";
        }

        ASSERT_EQ (rig.presenter.runs.size(), 1u);
        for (size_t u = 0; u < keys.size(); ++u)
        {
            const std::string uid = "VRX-" + keys[u];
            SCOPED_TRACE (uid);
            EXPECT_EQ (rig.presenter.runs[0][u], std::make_pair (uid, row.outcomes[u]));
            EXPECT_EQ (journal.lines[uid], LinesFor (row.outcomes[u]));
            if (row.outcomes[u] == O::Updated)
            {
                EXPECT_EQ (rig.Property (keys[u], "storeCrc"), carriedCrc) << "the whole image, in order";
            }
            if (row.outcomes[u] == O::Pending)
            {
                EXPECT_EQ (rig.Property (keys[u], "bytesReceived"), "0") << "never started";
            }
            if (row.ending != Ending::HeldAtItsTurn || u != 1)
            {
                EXPECT_EQ (rig.Property (keys[u], "heldBy"), "") << "let go once its job ended";
            }
        }
        const int updated = int (std::count (row.outcomes.begin(), row.outcomes.end(), O::Updated));
        if (row.ending == Ending::AllFine || row.ending == Ending::HeldAtItsTurn)
        {
            EXPECT_EQ (rig.View().device.text, std::to_string (updated) + " of 4 units updated.\n");
        }
        else
        {
            EXPECT_NE (rig.View().status.text.find ("VRX-b"), std::string::npos) << rig.View().status.text;
            // Beside the failure's advice, the units the run wrote ask for their power-cycle.
            for (size_t u = 0; u < keys.size(); ++u)
                if (row.outcomes[u] == O::Updated)
                {
                    EXPECT_NE (rig.View().message.text.find ("VRX-" + keys[u]), std::string::npos) << rig.View().message.text;
                }
        }
        rig.engine->SetJournal (nullptr);
        if (row.ending == Ending::Silent)
        {
            ASSERT_EQ (rig.daemon.Control (ControlCommand::ClearFaults, "b"), "");
        }
    }
}

// What the window shows of a run side by side: the device line counts the
// units by stage, the bar is the whole of their data, and the quit words
// name every unit at work. One at a time reads as it always did.
TEST (EngineSideBySide, TheLinesSayWhatTheUnitsAtWorkAreDoing)
{
    std::vector<UnitDescription> units;
    for (const std::string key : { "a", "b", "c", "d" })
        units.push_back (TimedUnit (key, 0xA008, 1, 0x01000007));
    units[0].timing.erase = 500ms;   // "a" programs while the others erase
    EngineRig rig (units);
    rig.engine->SetJobs (4);
    rig.Press();
    std::set<std::string> lines;
    double lastProgress = 0.0;
    bool quitAsked = false;
    while (rig.engine->State() != EngineState::Idle && rig.ticks < 20000)
    {
        rig.Tick();
        const UpdateView& view = rig.View();
        if (rig.engine->InRun())
        {
            lines.insert (view.device.text);
            EXPECT_GE (view.progress, lastProgress) << "the whole run's bar never goes back";
            lastProgress = view.progress;
        }
        if (! quitAsked && view.device.text == "Programming 4 units...")
        {
            EXPECT_EQ (view.unitsAtWork.size(), 4u);
            EXPECT_EQ (view.unitsAtWork[2].uid, "VRX-c");
            EXPECT_EQ (view.unitsAtWork[2].stage, "Programming");
            EXPECT_GT (view.bytesSent, 0u);
            rig.engine->StopAfterCurrentUnit();
            quitAsked = true;
            EXPECT_EQ (rig.View().status.text, "Quitting once VRX-a, VRX-b, VRX-c and VRX-d are done.");
        }
    }
    ASSERT_TRUE (quitAsked);
    EXPECT_TRUE (lines.count ("Programming 1 unit, erasing 3...")) << "a ahead of the others";
    EXPECT_TRUE (lines.count ("Programming 4 units..."));
    EXPECT_TRUE (lines.count ("Finalizing 1 unit, programming 3..."));
    EXPECT_EQ (rig.View().device.text, "4 of 4 units updated.\n") << "a quit lets every unit at work finish";
    EXPECT_TRUE (rig.View().unitsAtWork.empty());
}
}
