// The machine stays awake while a unit is being written: against a stand-in
// logind on a private bus, the engine holds one inhibitor from the start of a
// run until it is idle again, whichever way the run ends; without a bus the
// run goes on with one line on standard error.

#include "EngineTestSupport.h"

#include "Support/CapturedStderr.h"
#include "Support/PrivateBus.h"
#include "Support/StandInLogind.h"

namespace
{
using namespace EngineTest;

enum class Ending
{
    RunsToTheEnd,
    EraseError,
    NeverReady,
    FinaliseFails,
    UnitLost,
    FactoryResetDone,
    PanelDestroyed
};

struct EndingCase
{
    const char* name;
    Ending ending;
    UpdateMode mode;
    const char* faults;   // set on unit "a" before the run; empty for none
};

// Every way the engine goes back to Idle, each in a run of two units that both
// need work, so that a run that ends early is seen to end there.
const EndingCase endingCases[] = {
    { "RunsToTheEnd", Ending::RunsToTheEnd, UpdateMode::Standard, "" },
    { "EraseError", Ending::EraseError, UpdateMode::Standard, R"({"eraseError": "0x00400000"})" },
    { "NeverReady", Ending::NeverReady, UpdateMode::Standard, "" },
    { "FinaliseFails", Ending::FinaliseFails, UpdateMode::Standard, R"({"finaliseFails": true})" },
    { "UnitLost", Ending::UnitLost, UpdateMode::Standard, "" },
    { "FactoryResetDone", Ending::FactoryResetDone, UpdateMode::FactoryReset, "" },
    { "PanelDestroyed", Ending::PanelDestroyed, UpdateMode::Standard, "" },
};

// After every tick the inhibitor is held exactly while a unit is being
// worked on; the run takes one, across the finalise and the hand-over to the
// second unit, and has let it go at its end.
TEST (EngineSleepGuard, OneInhibitorIsHeldFromTheStartOfARunUntilTheEngineIsIdle)
{
    PrivateBus bus;
    StandInLogind logind (bus.Address());
    ScopedSystemBus system (bus.Address());

    for (const EndingCase& c : endingCases)
    {
        SCOPED_TRACE (c.name);
        // No unit here stops answering: calls that wait this long are not
        // coming back, while a busy machine answers well within it.
        PlatformTest::ScopedReplyTimeout shortWait (250ms);
        const size_t before = logind.Requests().size();
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, 0x02000102) });
        auto& access = *rig.access;
        ASSERT_TRUE (rig.engine->SetUpdateMode (c.mode));
        if (*c.faults != '\0')
        {
            ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "a", c.faults), "");
        }
        EXPECT_EQ (logind.Held(), 0u);

        rig.Press();
        EXPECT_EQ (logind.Held(), 1u);
        EXPECT_EQ (rig.View().version.text, "") << "held: nothing to warn of";

        // Into programming for the endings that need a unit at work.
        if (c.ending == Ending::NeverReady || c.ending == Ending::UnitLost || c.ending == Ending::PanelDestroyed)
        {
            ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
            rig.Tick();
            ASSERT_EQ (access.engineState(), EngineState::Programming);
            EXPECT_EQ (logind.Held(), 1u);
            if (c.ending == Ending::NeverReady)
            {
                ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "a", R"({"neverReady": true})"), "");
            }
            if (c.ending == Ending::UnitLost)
            {
                ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "a"), "");
            }
            rig.Deliver();
        }

        if (c.ending == Ending::PanelDestroyed)
        {
            rig.engine.reset();
        }
        else
        {
            int handOvers = 0;
            while (access.engineState() != EngineState::Idle)
            {
                const EngineState state = access.engineState();
                rig.Tick();
                handOvers += state == EngineState::Finalising && access.engineState() == EngineState::Erasing;
                ASSERT_EQ (logind.Held(), access.engineState() != EngineState::Idle ? 1u : 0u) << "tick " << rig.ticks;
                ASSERT_LT (rig.ticks, 5000);
            }
            EXPECT_EQ (handOvers, c.ending == Ending::RunsToTheEnd ? 1 : 0);
        }

        EXPECT_EQ (logind.Held(), 0u);
        EXPECT_EQ (logind.Requests().size() - before, 1u);
    }
}

// No bus answers: the unit is updated all the same; the panel says, on one
// quiet line while the run is under way, that the machine may sleep, and
// standard error has one line of it.
TEST (EngineSleepGuard, WithoutABusTheRunGoesOnAndThePanelSaysTheMachineMaySleep)
{
    ScopedSystemBus system (ScopedSystemBus::Nowhere());
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, carried) });

    CapturedStderr captured;
    rig.Press();
    EXPECT_EQ (rig.View().version.text, UpdateEngine::mayNotStayAwake);
    EXPECT_TRUE (rig.View().version.visible);
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.View().version.text, "") << "gone with the run";
    const std::string text = captured.Text();

    EXPECT_EQ (rig.View().device.text, "1 of 2 units updated.\n");
    EXPECT_EQ (rig.Property ("a", "storeCrc"), EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard));
    EXPECT_EQ (text.find ("VRXUpdater: the machine may sleep during updates"), 0u) << text;
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
}
}
