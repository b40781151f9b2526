// Units plugged, pulled and held while a run is under way: the run works on
// the units it set out to update, each once, and says how each ended. A unit
// that arrives is left for the next run; a unit of the plan that is gone or
// held when its turn comes is "not reached", and the run goes on.

#include "EngineTestSupport.h"

namespace
{
using namespace EngineTest;

// What the test does to the bench, and when.
enum class When
{
    BeforeTheRun,          // before UPDATE is pressed (a hold starts no rescan)
    WhileFirstProgrammed   // after the first block of the first unit started
};

struct BenchChange
{
    When when;
    ControlCommand command;
    std::string key;
};

struct UnitEnd
{
    std::string key;
    uint16_t imageDeviceId;   // 0: the unit must not have been written at all
    uint16_t imageRevision;
};

struct HotPlugCase
{
    const char* name;
    std::vector<UnitDescription> units;
    std::vector<BenchChange> changes;
    std::vector<UnitEnd> ends;
    Shown shown;                            // the run's last words
    std::vector<std::pair<std::string, UnitOutcome>> outcomes;
};

// The run's request names the units it wrote.
const char* const a008Only = "Power-cycle VRX-a008 to start its new firmware.";
const char* const a008AndX = "Power-cycle VRX-a008 and VRX-x to start their new firmware.";

std::vector<HotPlugCase> HotPlugCases()
{
    using C = ControlCommand;
    using O = UnitOutcome;
    const UnitDescription a008 = TimedUnit ("a008", 0xA008, 1, 0x01000007);
    const UnitDescription a116 = TimedUnit ("a116", 0xA116, 2, carried);
    const UnitDescription x = TimedUnit ("x", 0xA016, 1, 0x02000102);
    const UnitDescription c = TimedUnit ("c", 0xA108, 1, 0x02000100);
    return {
        // a008 comes back while x, the only unit that needed work, is being
        // programmed: x is programmed once, a008 waits for the next run.
        { "PluggedBeforeTheCurrentUnit", { a008, a116, x },
          { { When::BeforeTheRun, C::Unplug, "a008" }, { When::WhileFirstProgrammed, C::Plug, "a008" } },
          { { "x", 0xA016, 1 }, { "a008", 0, 0 } },
          { "1 of 2 units updated.\n", true, "", false, "Power-cycle VRX-x to start its new firmware.", true, false, false },
          { { "VRX-a116", O::UpToDate }, { "VRX-x", O::Updated } } },
        { "PluggedAfterTheCurrentUnit", { a008, x, c },
          { { When::BeforeTheRun, C::Unplug, "c" }, { When::WhileFirstProgrammed, C::Plug, "c" } },
          { { "a008", 0xA008, 1 }, { "x", 0xA016, 1 }, { "c", 0, 0 } },
          { "2 of 2 units updated.\n", true, "", false, a008AndX, true, false, false },
          { { "VRX-a008", O::Updated }, { "VRX-x", O::Updated } } },
        // The unit before the current one goes: the next one is still next.
        { "AnEarlierUnitPulled", { a116, a008, x },
          { { When::WhileFirstProgrammed, C::Unplug, "a116" } },
          { { "a008", 0xA008, 1 }, { "x", 0xA016, 1 } },
          { "2 of 3 units updated.\n", true, "", false, a008AndX, true, false, false },
          { { "VRX-a116", O::UpToDate }, { "VRX-a008", O::Updated }, { "VRX-x", O::Updated } } },
        { "ALaterUnitPulled", { a008, x },
          { { When::WhileFirstProgrammed, C::Unplug, "x" } },
          { { "a008", 0xA008, 1 } },
          { "1 of 2 units updated.\n", true, "VRX-x was not found.", true, a008Only, true, false, false },
          { { "VRX-a008", O::Updated }, { "VRX-x", O::NotReached } } },
        // A held unit is passed over, said so, and the run goes on to the next.
        { "ALaterUnitHeld", { a008, a116, x },
          { { When::BeforeTheRun, C::Hold, "a116" } },
          { { "a008", 0xA008, 1 }, { "x", 0xA016, 1 } },
          { "2 of 3 units updated.\n", true, "VRX-a116 is in use by another application.", true, a008AndX, true, false, false },
          { { "VRX-a008", O::Updated }, { "VRX-a116", O::NotReached }, { "VRX-x", O::Updated } } },
        // Units that need nothing do not end the run.
        { "UpToDateUnitsBetween", { a008, a116, c },
          {},
          { { "a008", 0xA008, 1 }, { "c", 0xA108, 1 } },
          { "2 of 3 units updated.\n", true, "", false, "Power-cycle VRX-a008 and VRX-c to start their new firmware.", true, false,
            false },
          { { "VRX-a008", O::Updated }, { "VRX-a116", O::UpToDate }, { "VRX-c", O::Updated } } },
    };
}

TEST (HotPlug, ARunUpdatesExactlyTheUnitsOfItsPlanEachOnce)
{
    for (const HotPlugCase& c : HotPlugCases())
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (c.units);
        const auto change = [&] (When when) {
            for (const BenchChange& bench : c.changes)
            {
                if (bench.when != when)
                    continue;
                const size_t listed = rig.engine->Client().unitList.size();
                ASSERT_EQ (rig.daemon.Control (bench.command, bench.key), "");
                const size_t expected = bench.command == ControlCommand::Plug     ? listed + 1
                                      : bench.command == ControlCommand::Unplug ? listed - 1
                                                                                : listed;
                ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.engine->Client().unitList.size() == expected; }));
            }
        };
        change (When::BeforeTheRun);

        rig.Press();
        ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
        rig.Tick();
        change (When::WhileFirstProgrammed);

        // Count the erases: no unit of the bench is started twice.
        int erases = 0;
        while (rig.engine->State() != EngineState::Idle)
        {
            const EngineState before = rig.engine->State();
            rig.Tick();
            erases += before != EngineState::Erasing && rig.engine->State() == EngineState::Erasing;
            ASSERT_LT (rig.ticks, 10000);
        }

        Shown shown = ShownBy (rig.View());
        if (! shown.statusVisible)
            shown.status.clear();   // a hidden status line's text does not matter
        EXPECT_EQ (shown, c.shown);
        EXPECT_FALSE (rig.View().busy);
        ASSERT_EQ (rig.presenter.runs.size(), 1u);
        EXPECT_EQ (rig.presenter.runs.back(), c.outcomes);
        int updated = 0;
        for (const UnitEnd& end : c.ends)
        {
            SCOPED_TRACE (end.key);
            if (end.imageDeviceId == 0)
            {
                EXPECT_EQ (rig.Property (end.key, "bytesReceived"), "0");
                EXPECT_EQ (rig.Property (end.key, "state"), "idle");
                continue;
            }
            ++updated;
            EXPECT_EQ (rig.Property (end.key, "storeCrc"), EmbeddedDataCrc (end.imageDeviceId, end.imageRevision, UpdateMode::Standard));
            EXPECT_EQ (rig.Property (end.key, "state"), "finalised");
        }
        EXPECT_EQ (erases, updated - 1) << "each unit erased once";

        // Every unit is free once the run has ended.
        for (const UnitDescription& unit : c.units)
        {
            EXPECT_NE (rig.Property (unit.key, "heldBy"), "client") << unit.key;
        }
    }
}

// The unit being programmed is pulled: the failure stays on the screen when
// the summary of the units left follows, and UPDATE comes back with the unit.
TEST (HotPlug, TheCurrentUnitPulledLeavesAVisibleFailure)
{
    EngineRig rig ({ TimedUnit ("a008", 0xA008, 1, 0x01000007), TimedUnit ("a116", 0xA116, 2, carried) });
    rig.Press();
    ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
    rig.Tick();
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "a008"), "");
    ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.engine->Client().unitList.size() == 1; }));
    ASSERT_TRUE (rig.RunToIdle());
    rig.Tick();

    const char* const lost = "VRX-a008: the unit went away while it was written.";
    const char* const plugBack = "It will start its factory firmware: plug it back in, then press UPDATE.";
    // Beside the failure the summary names the unit it speaks of.
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-a116 is up to date.", true, lost, true, plugBack, true, false, true }));
    EXPECT_FALSE (rig.View().busy);
    ASSERT_EQ (rig.presenter.runs.size(), 1u);
    EXPECT_EQ (rig.presenter.runs.back().front().second, UnitOutcome::Failed);

    // Plugged back in: the failure stays, the advice to plug it in goes.
    ASSERT_TRUE (rig.BringBack (ControlCommand::Plug, "a008"));
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 of 2 units needs updating.", true, lost, true, "Press UPDATE to update it again.",
                                              true, true, true }));

    // Starting again clears the failure.
    rig.Press();
    EXPECT_EQ (rig.View().status.text, "Initializing...");
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 of 2 units updated.\n", true, "Finalizing...", false, a008Only, true, false, false }));
    EXPECT_EQ (rig.Property ("a008", "storeCrc"), EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard));
}

// A run updates its first unit and fails on a later one, which goes away
// while it is written; a unit of the run may have been held at its turn.
// Then a unit that needs updating arrives, or the held one is let go: UPDATE
// is offered for it at once, without a power-cycle of the unit that was
// updated; the failure's words stay, and the line that said the held unit
// was in use goes with the scan that found it free.
TEST (HotPlug, AfterAPartlySuccessfulRunANewlyFreeUnitIsOfferedAndEachUnitLeftHasItsReason)
{
    const char* const lost = "VRX-b: the unit went away while it was written.";
    const char* const held = "VRX-h is in use by another application.";
    const struct
    {
        const char* name;
        bool holdH;                      // h is held from before the run until after it
        ControlCommand after;            // what comes once the run has ended
        std::string key;                 // ...to which unit
        std::vector<std::string> reasons;
        std::vector<std::string> gone;
    } cases[] = {
        { "ANewUnitPlugged", false, ControlCommand::Plug, "c", { lost }, {} },
        { "AHeldUnitLetGo", true, ControlCommand::Release, "h", { lost }, { held } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitDescription failing = TimedUnit ("b", 0xA008, 1, 0x01000007);
        failing.faults.vanishAfterBlocks = 20;
        std::vector<UnitDescription> units { TimedUnit ("a", 0xA008, 1, 0x01000007), failing, TimedUnit ("c", 0xA016, 1, 0x02000102) };
        if (c.holdH)
            units.insert (units.begin() + 1, TimedUnit ("h", 0xA116, 2, 0x02000100));
        EngineRig rig (units);
        const size_t listed = units.size() - 1;
        ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "c"), "");
        ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.engine->Client().unitList.size() == listed; }));
        if (c.holdH)
        {
            ASSERT_EQ (rig.daemon.Control (ControlCommand::Hold, "h"), "");
        }

        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        ASSERT_EQ (rig.presenter.runs.size(), 1u);
        EXPECT_EQ (rig.Property ("a", "state"), "finalised");
        ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.engine->Client().unitList.size() == listed - 1; }));
        for (int i = 0; i < 3; ++i)
            rig.Tick();
        EXPECT_FALSE (rig.View().buttonEnabled) << "nothing to update yet: " << rig.View().device.text;

        ASSERT_EQ (rig.daemon.Control (c.after, c.key), "");
        ASSERT_TRUE (rig.TickUntil ([&] { return rig.View().buttonEnabled && rig.View().buttonVisible; }, 50))
            << rig.View().device.text;
        EXPECT_EQ (rig.View().device.text, "1 of " + std::to_string (listed - 1 + (c.after == ControlCommand::Plug))
                                               + " units needs updating.");
        const std::string words = rig.View().status.text + " " + rig.View().message.text;
        for (const std::string& reason : c.reasons)
            EXPECT_NE (words.find (reason), std::string::npos) << reason << " in: " << words;
        for (const std::string& reason : c.gone)
            EXPECT_EQ (words.find (reason), std::string::npos) << reason << " in: " << words;

        // UPDATE brings exactly the unit that was offered.
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_EQ (rig.Property (c.key, "state"), "finalised");
        EXPECT_EQ (rig.View().device.text, "1 of " + std::to_string (listed - 1 + (c.after == ControlCommand::Plug))
                                               + " units updated.\n");
    }
}

// A run that updated one unit and found another held: the rescans that look
// for the held one keep the request to power-cycle the updated one in view,
// beside the held one's reason, also once it is let go and offered.
TEST (HotPlug, TheRescansForAHeldUnitKeepThePowerCycleRequestInView)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("x", 0xA016, 1, 0x02000102) });
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Hold, "x"), "");
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    const ViewLine request { "Power-cycle VRX-a to start its new firmware.", true };
    EXPECT_EQ (rig.View().message, request);

    for (int i = 0; i < 3; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().device.text, "VRX unit in use, please close all applications.");
    EXPECT_EQ (rig.View().status, (ViewLine { "1 of 2 units updated. VRX-x is in use by another application.", true }));
    EXPECT_EQ (rig.View().message, request);

    ASSERT_EQ (rig.daemon.Control (ControlCommand::Release, "x"), "");
    ASSERT_TRUE (rig.TickUntil ([&] { return rig.View().buttonEnabled; }, 50)) << rig.View().device.text;
    EXPECT_EQ (rig.View().message, request);
}

// A scan during a run (a unit held, say) leaves every line, the spinner, the
// bar and the button as the run set them; the run goes on.
TEST (HotPlug, AScanDuringARunLeavesTheRunsViewAlone)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, 0x02000100) });
    rig.Press();
    ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
    for (int i = 0; i < 5; ++i)
        rig.Tick();
    const UpdateView during = rig.View();
    ASSERT_EQ (during.status.text, "Programming...");
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Hold, "b"), "");

    rig.engine->Client().ScanUnits();

    EXPECT_TRUE (rig.View() == during);
    EXPECT_TRUE (rig.View().status.visible);
    EXPECT_FALSE (rig.access->rescanRequested());
    EXPECT_EQ (rig.engine->State(), EngineState::Programming);
}
}

namespace
{
using namespace EngineTest;

// Held between units (the user is asked whether to quit), a run that has
// finished a unit does not start the next: nothing is being written, so
// quitting then loses no unit; the finished unit may even be pulled. Let go,
// the run goes on with the next unit and ends as usual.
TEST (HotPlug, AHeldRunWaitsBetweenUnitsAndGoesOnWhenLetGo)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, 0x02000100) });
    bool held = false;
    rig.engine->SetUnitGate ([&held] { return ! held; });
    rig.Press();
    ASSERT_TRUE (rig.TickUntil ([&] { return rig.engine->State() == EngineState::Finalising; }));
    held = true;
    EXPECT_TRUE (rig.engine->IsUpdatingUnit()) << "the unit at work still finishes";
    ASSERT_TRUE (rig.TickUntil ([&] { return rig.engine->State() == EngineState::Paused; }));

    EXPECT_FALSE (rig.engine->IsUpdatingUnit());
    EXPECT_EQ (rig.Property ("a", "storeCrc"), EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard));
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "a"), "");
    rig.Deliver();
    for (int i = 0; i < 20; ++i)
        rig.Tick();
    EXPECT_EQ (rig.engine->State(), EngineState::Paused);
    EXPECT_EQ (rig.Property ("b", "bytesReceived"), "0");
    EXPECT_EQ (rig.Property ("b", "state"), "idle");

    held = false;
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.View().device.text, "2 of 2 units updated.\n");
    EXPECT_EQ (rig.Property ("b", "storeCrc"), EmbeddedDataCrc (0xA116, 2, UpdateMode::Standard));
}
}
