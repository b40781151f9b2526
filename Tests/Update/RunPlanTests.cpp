// The plan of a run as data: what UPDATE would do to each unit, which the
// dry run says, is what the run then does. Each row is a set of units in a
// mode; the plan made before the run and the run's outcomes agree on every
// unit: written or left, for the same typed reason, with the planned image.

#include "EngineTestSupport.h"

namespace
{
using namespace EngineTest;

// What a unit left by the plan ends with when the run reaches it.
UnitOutcome OutcomeOfLeaving (LeftReason reason)
{
    switch (reason)
    {
        case LeftReason::UpToDate: return UnitOutcome::UpToDate;
        case LeftReason::AwaitingPowerCycle: return UnitOutcome::AwaitingPowerCycle;
        case LeftReason::NoImage:
        case LeftReason::NoValidFile:
        case LeftReason::FileRefused: return UnitOutcome::NoImage;
        default: return UnitOutcome::NotReached;
    }
}

std::string DataCrcOfText (const char* text)
{
    if (text == nullptr)
        return "none";
    const auto image = HexImage::LoadText (text);
    return DataCrcOf (*image);
}

TEST (RunPlan, ThePlanIsWhatTheRunDoes)
{
    struct Row
    {
        const char* name;
        UpdateMode mode;
        std::vector<UnitDescription> units;
        std::vector<std::string> held;     // by another application before the run
        // Per unit, in order: the work the plan gives it.
        std::vector<PlannedWork> work;
        std::vector<LeftReason> reasons;
    };
    UnitDescription twinA = Unit ("t1", 0xA008, 1, 0x01000007);
    UnitDescription twinB = Unit ("t2", 0xA008, 1, 0x01000005);
    twinA.deviceUid = twinB.deviceUid = "VRX-TWIN";
    using W = PlannedWork;
    using R = LeftReason;
    const Row rows[] = {
        { "StandardMixed", UpdateMode::Standard,
          { Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, carried), Unit ("c", 0xB001, 1, 0x01000007),
            Unit ("d", 0xA108, 1, 0x01000007) },
          { "d" }, { W::Update, W::Leave, W::Leave, W::Leave }, { R::None, R::UpToDate, R::NoImage, R::InUse } },
        { "Tb3Upgrade", UpdateMode::Tb3Upgrade,
          { Unit ("a", 0xA016, 1, carried), Unit ("b", 0xA116, 2, carried), Unit ("c", 0xA108, 1, 0x01000007) },
          {}, { W::UpgradeTb3, W::Leave, W::Update }, { R::None, R::UpToDate, R::None } },
        { "FactoryReset", UpdateMode::FactoryReset, { Unit ("a", 0xA116, 2, carried) }, {}, { W::Reset }, { R::None } },
        { "SharedUid", UpdateMode::Standard, { twinA, twinB, Unit ("c", 0xA108, 1, 0x01000007) }, {},
          { W::Leave, W::Leave, W::Update }, { R::SharedUid, R::SharedUid, R::None } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EngineRig rig (row.units, [&row] (SimulatorHarness& daemon) {
            for (const std::string& key : row.held)
                ASSERT_EQ (daemon.Control (ControlCommand::Hold, key), "");
        });
        ASSERT_TRUE (rig.engine->SetUpdateMode (row.mode));
        const RunPlan planned = rig.engine->PlanRun ({}, false);
        // The one-unit modes plan their one unit.
        ASSERT_EQ (planned.Size(), row.work.size());
        for (size_t i = 0; i < planned.Size(); ++i)
        {
            SCOPED_TRACE (planned.Units()[i].uid);
            EXPECT_EQ (planned.Units()[i].work, row.work[i]);
            EXPECT_EQ (planned.Units()[i].reason, row.reasons[i]);
        }

        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        const RunPlan& ran = rig.engine->Plan();
        ASSERT_EQ (ran.Size(), planned.Size());
        for (size_t i = 0; i < planned.Size(); ++i)
        {
            const PlannedUnit& plan = planned.Units()[i];
            const PlannedUnit& run = ran.Units()[i];
            const std::string key = row.units[i].key;
            SCOPED_TRACE (key);
            if (plan.work == PlannedWork::Leave)
            {
                EXPECT_EQ (run.outcome, OutcomeOfLeaving (plan.reason));
                EXPECT_EQ (run.reason, plan.reason);
                EXPECT_EQ (rig.Property (key, "bytesReceived"), "0");
                continue;
            }
            EXPECT_EQ (run.outcome, plan.work == PlannedWork::Reset ? UnitOutcome::Reset : UnitOutcome::Updated);
            EXPECT_EQ (run.reason, LeftReason::None);
            if (plan.work != PlannedWork::Reset)
            {
                EXPECT_EQ (rig.Property (key, "storeCrc"), DataCrcOfText (plan.image));
            }
        }
    }
}
}
