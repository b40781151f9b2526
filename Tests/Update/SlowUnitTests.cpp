// Units that answer late or not at all beside units that answer: the units
// that answered are summarised and offered, the others are named and asked
// again, and a power-cycle is asked for only once a unit has not answered
// for the engine's whole bound.

#include "EngineTestSupport.h"

namespace
{
using namespace EngineTest;

const char* const waitingForA116 = "Waiting for VRX-a116 to answer.";
const char* const notAnswering = "Error communicating, please power-cycle VRX units.";

// A unit whose every probe fails beside one that needs updating, as the
// engine's clock moves on: waited for, then named as not answering while the
// other is offered all the same; it answers again once its fault is cleared.
TEST (SlowUnits, AUnitThatDoesNotAnswerIsWaitedForThenCalledNotAnswering)
{
    EngineRig rig ({ TimedUnit ("a008", 0xA008, 1, 0x01000007), TimedUnit ("a116", 0xA116, 2, carried) },
                   [] (SimulatorHarness& daemon) {
                       ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a116", R"({"failingReads": ["0x000"]})"), "");
                   });
    const struct
    {
        std::chrono::seconds at;
        const char* device;
        const char* status;   // null: hidden
        bool offered;
    } moments[] = {
        { 0s, "1 of 2 units needs updating.", waitingForA116, true },
        { 1s, "1 of 2 units needs updating.", waitingForA116, true },
        { 5s, "1 of 2 units needs updating.", waitingForA116, true },
        // Named, and the unit that answered is still offered.
        { 20s, "1 of 2 units needs updating.", "VRX-a116 does not answer. Error communicating, please power-cycle VRX units.", true },
    };
    std::chrono::milliseconds moved { 0 };
    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.at.count());
        for (; moved < moment.at; moved += 100ms)
            rig.Tick();
        const UpdateView& view = rig.View();
        EXPECT_EQ (view.device, (ViewLine { moment.device, true }));
        EXPECT_EQ (view.status.visible, moment.status != nullptr);
        if (moment.status != nullptr)
        {
            EXPECT_EQ (view.status.text, moment.status);
        }
        EXPECT_EQ (view.buttonEnabled, moment.offered);
        EXPECT_TRUE (view.buttonVisible);
    }

    // Asked again while it does not answer: it joins as soon as it does.
    ASSERT_EQ (rig.daemon.Control (ControlCommand::ClearFaults, "a116"), "");
    for (int i = 0; i < 5; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().device, (ViewLine { "1 of 2 units needs updating.", true }));
    EXPECT_FALSE (rig.View().status.visible);
    EXPECT_TRUE (rig.View().buttonEnabled);
}

// An up-to-date unit slower than a scan beside one that needs updating: the
// healthy one is offered at once; the slow one joins the summary when its
// probe answers, and a run updates the healthy one and leaves the slow one
// as it is.
TEST (SlowUnits, ASlowUnitDoesNotHoldUpTheOneThatNeedsUpdating)
{
    EngineRig rig ({ TimedUnit ("a008", 0xA008, 1, 0x01000007), TimedUnit ("a116", 0xA116, 2, carried) },
                   [] (SimulatorHarness& daemon) {
                       // Five replies of its probe: some 3 s, more than a scan's 2 s.
                       ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a116", R"({"replyDelayMs": 600})"), "");
                   });
    EXPECT_EQ (rig.View().device, (ViewLine { "1 of 2 units needs updating.", true }));
    EXPECT_EQ (rig.View().status, (ViewLine { waitingForA116, true }));
    EXPECT_TRUE (rig.View().buttonEnabled);
    ASSERT_NE (rig.Listed ("a116"), nullptr);
    EXPECT_EQ (rig.Listed ("a116")->status, ClientStatus::Waiting);

    // Its probe goes on in the background (its replies sooner as the
    // units' clock moves); a scan takes its answer without waiting for it.
    ASSERT_TRUE (EngineRig::DeliverUntil ([&] {
        rig.daemon.AdvanceClock (100ms);
        rig.engine->Client().ScanUnits();
        return rig.Listed ("a116")->status == ClientStatus::Ok;
    }));
    EXPECT_EQ (rig.View().device, (ViewLine { "1 of 2 units needs updating.", true }));
    EXPECT_FALSE (rig.View().status.visible);

    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.View().device, (ViewLine { "1 of 2 units updated.\n", true }));
    EXPECT_EQ (rig.Property ("a008", "storeCrc"), EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard));
    EXPECT_EQ (rig.Property ("a116", "bytesReceived"), "0");
}

// UPDATE pressed while a unit has not answered yet: the units that answered
// are updated; the one that had not is named, never written.
TEST (SlowUnits, ARunLeavesAUnitThatHadNotAnsweredYet)
{
    EngineRig rig ({ TimedUnit ("a116", 0xA116, 2, 0x02000100), TimedUnit ("a008", 0xA008, 1, 0x01000007) },
                   [] (SimulatorHarness& daemon) {
                       ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a116", R"({"replyDelayMs": 60000})"), "");
                   });
    ASSERT_EQ (rig.View().status, (ViewLine { waitingForA116, true }));
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.engine->Plan().Units().front().outcome, UnitOutcome::NotReached);
    EXPECT_EQ (rig.engine->Plan().Units().front().detail, "had not answered yet");
    EXPECT_EQ (rig.Property ("a116", "bytesReceived"), "0");
    EXPECT_EQ (rig.Property ("a008", "storeCrc"), EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard));

    // The run's words stay. The run took more than the engine's bound on its
    // clock (a block a tick), so by now the unit counts as not answering.
    for (int i = 0; i < 6; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().status, (ViewLine { "1 of 2 units updated. VRX-a116 had not answered yet.", true }));
    EXPECT_EQ (rig.View().device, (ViewLine { notAnswering, true }));
}

// A failure's words stay in view while a slow unit is still waited for: who
// is waited for is said after them.
TEST (SlowUnits, AFailureAndAUnitStillWaitedForAreBothSaid)
{
    EngineRig rig ({ TimedUnit ("a008", 0xA008, 1, 0x01000007), TimedUnit ("a116", 0xA116, 2, carried) },
                   [] (SimulatorHarness& daemon) {
                       ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a008", R"({"eraseError": "0x00400000"})"), "");
                       ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a116", R"({"replyDelayMs": 60000})"), "");
                   });
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    for (int i = 0; i < 6; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().status,
               (ViewLine { "VRX-a008: the erase failed (status 00400000). Waiting for VRX-a116 to answer.", true }));
    EXPECT_EQ (rig.View().message, (ViewLine { "Power-cycle the unit, then press UPDATE again.", true }));
}
}
