// How an update fails: each way a unit can fail, played by a simulator fault,
// with the exact texts the panel shows; and after each failure, the same unit
// updated by a second run. Then what the engine keeps fixed while it runs.

#include "EngineTestSupport.h"

#include <optional>

namespace
{
using namespace EngineTest;

enum class Inject
{
    BeforeTheRun,          // the fault is set before UPDATE is pressed
    WhileErasing,          // ...after the first tick of the erase
    WhileProgramming,      // ...after the first block
};

struct FailureCase
{
    const char* name;
    Inject when;
    ControlCommand command;
    const char* argument;
    Shown shown;                // when the run has ended
    std::string kept;           // the status line once the summary has followed
    ControlCommand bringBack;   // what the user does before the second run; List: nothing
};

std::vector<FailureCase> FailureCases()
{
    using C = ControlCommand;
    // What the unit is left with, and what to do: before any byte of its
    // firmware was written, or after (its own firmware is gone).
    const char* const powerCycle = "Power-cycle the unit, then press UPDATE again.";
    const char* const gonePowerCycle = "It will start its factory firmware: power-cycle it, then press UPDATE again.";
    const char* const gonePlugBack = "It will start its factory firmware: plug it back in, then press UPDATE.";
    const char* const lost = "VRX-a: the unit went away while it was written.";
    return {
        // The erase fails: the advice is given, and once the fault has gone
        // UPDATE works again without a power-cycle or a replug.
        { "EraseError", Inject::BeforeTheRun, C::SetFaults, R"({"eraseError": "0x00400000"})",
          { "Erase Error: 00400000.\n", true, "VRX-a: the erase failed (status 00400000).", true, powerCycle, true, false, false },
          "VRX-a: the erase failed (status 00400000).", C::List },
        // A unit that stops answering while it erases: the read fails with
        // kIOReturnNotResponding, which ends the erase instead of polling for ever.
        { "StopsAnsweringWhileErasing", Inject::WhileErasing, C::SetFaults, R"({"replyDelayMs": 60000})",
          { "error: e00002ed", true, "VRX-a: the unit stopped answering while it was erased (error e00002ed).", true, powerCycle,
            true, false, false },
          "VRX-a: the unit stopped answering while it was erased (error e00002ed).", C::PowerCycle },
        // The status cannot be read while it erases, with a code that says
        // nothing of the unit: so many failures in a row count as a lost
        // unit, long before the erase's five minutes.
        { "StatusUnreadableWhileErasing", Inject::WhileErasing, C::SetFaults, R"({"failingReads": ["0x100"]})",
          { "error: e00002ca", true, "VRX-a: the unit stopped answering while it was erased (error e00002ca).", true, powerCycle,
            true, false, false },
          "VRX-a: the unit stopped answering while it was erased (error e00002ca).", C::PowerCycle },
        { "NeverReady", Inject::WhileProgramming, C::SetFaults, R"({"neverReady": true})",
          { "VRX-a", true, "VRX-a: the unit was not ready for data for 10 s.", true, gonePowerCycle, true, false, false },
          "VRX-a: the unit was not ready for data for 10 s.", C::PowerCycle },
        // Readiness reads that fail are not "ready": no block goes to the
        // unit, and the time-out says that it stopped answering.
        { "StopsAnsweringWhileProgrammed", Inject::WhileProgramming, C::SetFaults, R"({"replyDelayMs": 60000})",
          { "error: e00002c0", true, "VRX-a: the unit stopped answering while it was programmed.", true, gonePowerCycle, true,
            false, false },
          "VRX-a: the unit stopped answering while it was programmed.", C::PowerCycle },
        { "FinaliseFails", Inject::BeforeTheRun, C::SetFaults, R"({"finaliseFails": true})",
          { "VRX-a", true, "VRX-a: the unit did not accept the firmware when finalizing: error (00020000).", true, gonePowerCycle,
            true, false, false },
          "VRX-a: the unit did not accept the firmware when finalizing: error (00020000).", C::PowerCycle },
        { "FinaliseNeverFinishes", Inject::BeforeTheRun, C::SetFaults, R"({"finaliseNeverFinishes": true})",
          { "VRX-a", true, "VRX-a: the unit did not finish finalizing within 50 s.", true, gonePowerCycle, true, false, false },
          "VRX-a: the unit did not finish finalizing within 50 s.", C::PowerCycle },
        // The unit goes away: the next tick says so; the summary of the units
        // left follows and keeps the failure in view.
        { "VanishesAfterBlocks", Inject::BeforeTheRun, C::SetFaults, R"({"vanishAfterBlocks": 20})",
          { "VRX-a", true, lost, true, gonePlugBack, true, false, false }, lost, C::Plug },
        { "Unplugged", Inject::WhileProgramming, C::Unplug, "",
          { "VRX-a", true, lost, true, gonePlugBack, true, false, false }, lost, C::Plug },
        // Too slow to open: not reached; the run goes on to the next unit,
        // which is up to date, and says so.
        { "SlowReplies", Inject::BeforeTheRun, C::SetFaults, R"({"replyDelayMs": 60000})",
          { "1 of 2 units needs updating.", true, "VRX-a did not answer.", true, "", false, false, false }, "VRX-a did not answer.",
          C::PowerCycle },
    };
}

// Runs the first unit of a two-unit set ("b" is up to date) into the fault;
// checks what is shown, with the spinner stopped; lets the summary follow,
// which keeps the failure; then clears the fault, brings the unit back as
// the user would and updates it again.
TEST (EngineFailures, EachFailureShowsItsTextsAndTheUnitUpdatesOnTheNextRun)
{
    for (const FailureCase& c : FailureCases())
    {
        SCOPED_TRACE (c.name);
        // Once a unit has been made silent, calls give up after 50 ms instead
        // of the program's 2 s, so that the silent unit's many calls take
        // little real time. Until then, and in the second run, every call
        // waits as long as the program's do: a machine slowed by the
        // sanitizers and other tests may take longer than 50 ms to answer
        // a healthy call.
        std::optional<PlatformTest::ScopedReplyTimeout> shortWait;
        const bool silences = std::string (c.argument).find ("replyDelayMs") != std::string::npos;
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, carried) });
        auto& access = *rig.access;
        const auto inject = [&] {
            if (silences)
                shortWait.emplace (50ms);
            ASSERT_EQ (rig.daemon.Control (c.command, "a", c.argument), "");
        };

        if (c.when == Inject::BeforeTheRun)
            inject();
        rig.Press();
        rig.Tick();
        if (c.when == Inject::WhileErasing)
        {
            ASSERT_EQ (access.engineState(), EngineState::Erasing);
            inject();
        }
        if (c.when == Inject::WhileProgramming)
        {
            ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
            rig.Tick();
            ASSERT_EQ (rig.Property ("a", "bytesReceived"), "4096");
            inject();
            rig.Deliver();
        }
        ASSERT_TRUE (rig.RunToIdle());
        ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return access.client().unitList.size() == (c.bringBack == ControlCommand::Plug ? 1u : 2u); }));

        EXPECT_EQ (ShownBy (rig.View()), c.shown);
        EXPECT_FALSE (rig.View().busy);
        EXPECT_FALSE (rig.View().progressVisible);
        EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
        EXPECT_NE (rig.Property ("a", "heldBy"), "client");

        rig.Tick();
        EXPECT_EQ (rig.View().status.text, c.kept);
        EXPECT_TRUE (rig.View().status.visible);

        ASSERT_EQ (rig.daemon.Control (ControlCommand::ClearFaults, "a"), "");
        shortWait.reset();
        if (c.bringBack == ControlCommand::List)
            rig.Tick();
        else
            ASSERT_TRUE (rig.BringBack (c.bringBack, "a"));
        ASSERT_TRUE (rig.View().buttonEnabled) << rig.View().device.text;
        EXPECT_EQ (rig.View().status.text, c.kept) << "until the user starts something new";
        // The advice stays beside the button while it holds: a unit plugged
        // back in needs no more than UPDATE.
        const std::string advice = c.bringBack == ControlCommand::Plug ? "Press UPDATE to update it again." : c.shown.message;
        EXPECT_EQ (rig.View().message, (ViewLine { advice, c.shown.messageVisible }));
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 of 2 units updated.\n", true, "Finalizing...", false,
                                                  "Power-cycle VRX-a to start its new firmware.", true, false, false }));
        EXPECT_EQ (rig.Property ("a", "storeCrc"), EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard));
    }
}

// The unit stays busy: five minutes on the engine's clock without "erase
// done" (3,000 ticks at the window's old pace) end the run as the
// programming time-out does.
TEST (EngineFailures, AnEraseThatNeverEndsTimesOutAfterFiveMinutes)
{
    UnitDescription slow = TimedUnit ("a", 0xA008, 1, 0x01000007);
    slow.timing.erase = std::chrono::hours (1);
    EngineRig rig ({ slow });
    auto& access = *rig.access;
    rig.Press();
    for (int i = 0; i < 2999; ++i)
        rig.Tick();
    EXPECT_EQ (access.engineState(), EngineState::Erasing);
    EXPECT_EQ (rig.View().status.text, "Initializing...");
    rig.Tick();
    EXPECT_EQ (access.engineState(), EngineState::Idle);
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-a", true, "VRX-a: the erase did not finish within 300 s.", true,
                                              "Power-cycle the unit, then press UPDATE again.", true, false, false }));
}

// The unit never finishes its finalise and each tick comes 1.5 s after the
// last (replies that slow): the engine gives up after 50 s on the clock, not
// after a count of polls, and never waits inside a tick.
TEST (EngineFailures, TheFinaliseBudgetIsTimeNotPolls)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "a", R"({"finaliseNeverFinishes": true})"), "");
    rig.Press();
    ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
    ASSERT_TRUE (rig.TickWhile (EngineState::Programming));
    ASSERT_EQ (rig.engine->State(), EngineState::Finalising);
    EXPECT_EQ (rig.View().status.text, "Finalizing...");

    int ticks = 0;
    while (rig.engine->State() == EngineState::Finalising && ticks < 1000)
    {
        rig.Tick (1500ms);
        ++ticks;
    }
    EXPECT_EQ (ticks, 34);
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-a", true, "VRX-a: the unit did not finish finalizing within 50 s.", true,
                                              "It will start its factory firmware: power-cycle it, then press UPDATE again.", true,
                                              false, false }));
}

// A file too large for the unit: the block it refuses ends the update at
// once, the failure is kept with the unit's outcome, and the panel says what
// the unit is left with; the standard update is offered to bring it back.
TEST (EngineFailures, ARefusedBlockEndsTheUpdate)
{
    PlatformTest::TemporaryFolder folder;
    const std::string path = folder.path + "/image.mcs";
    WriteFile (path, SmallImageHex (0xA008, 1, 0x02000103, 4 * 1024 * 1024 + 100));

    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    auto& access = *rig.access;
    ASSERT_TRUE (rig.engine->ChooseFile (path));
    ASSERT_TRUE (access.fileImage()->IsValid());

    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-a", true, "image.mcs failed on VRX-a: the unit refused a block of the firmware.",
                                              true, "It will start its factory firmware: press UPDATE to install 2.0.1 (build 3) on it.",
                                              true, false, false }));
    ASSERT_EQ (rig.presenter.runs.size(), 1u);
    EXPECT_EQ (rig.engine->Plan().Units().front().detail, "the unit refused a block of the firmware");
    EXPECT_EQ (access.fileImage()->RecordsConsumed(), 0u) << "rewound";
    EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
    EXPECT_EQ (rig.Property ("a", "bytesReceived"), std::to_string (4 * 1024 * 1024));
}

// The mode and the file image of a run cannot change under it.
TEST (EngineDecisions, TheModeAndTheFileImageStayFixedDuringARun)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    auto& access = *rig.access;
    rig.Press();
    for (const EngineState state : { EngineState::Erasing, EngineState::Programming })
    {
        SCOPED_TRACE (int (state));
        ASSERT_TRUE (state == EngineState::Erasing || rig.TickWhile (EngineState::Erasing));
        ASSERT_EQ (access.engineState(), state);
        EXPECT_FALSE (rig.engine->SetUpdateMode (UpdateMode::FactoryReset));
        EXPECT_FALSE (rig.engine->ReplaceFileImage (HexImage::LoadText (":00000001FF\n")));
        EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
        EXPECT_EQ (access.fileImage(), nullptr);
    }
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_TRUE (rig.engine->SetUpdateMode (UpdateMode::Tb3Upgrade));
    EXPECT_TRUE (rig.engine->ReplaceFileImage (HexImage::LoadText (":00000001FF\n")));
}

// After a run the last unit stays connected. A later scan reads it through
// that connection: our own hold is not "another application" (it used to
// make every summary say "in use" and rescan every tick).
TEST (EngineDecisions, OurOwnConnectionDoesNotMakeAUnitInUse)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, 0x02000102) });
    auto& access = *rig.access;
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    ASSERT_EQ (rig.View().device.text, "2 of 2 units updated.\n");

    // b still holds its update until its own power-cycle: nothing is offered.
    ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
    // The run's count stays; its request names only the unit still to be power-cycled.
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-b is awaiting its power-cycle.", true, "2 of 2 units updated.", true,
                                              "Power-cycle VRX-b to start its new firmware.", true, false, true }));
    EXPECT_FALSE (access.rescanRequested());
    EXPECT_EQ (rig.Listed ("b")->status, ClientStatus::Ok);
}
}

namespace
{
// A unit held by another application at its turn: the run says so and
// leaves it; once it is free, UPDATE is offered again without a mode switch
// or a restart, and the scan that found it free takes the line that said it
// was held.
TEST (EngineDecisions, AUnitHeldAtItsTurnIsOfferedAgainOnceFree)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    ASSERT_EQ (rig.View().device.text, "1 unit needs updating.");
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Hold, "a"), "");
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.View().status.text, "VRX-a is in use by another application.");
    EXPECT_FALSE (rig.View().buttonEnabled);

    ASSERT_EQ (rig.daemon.Control (ControlCommand::Release, "a"), "");
    ASSERT_TRUE (rig.TickUntil ([&] { return rig.View().buttonEnabled && rig.View().buttonVisible; }, 50))
        << rig.View().device.text;
    EXPECT_EQ (rig.View().device.text, "1 unit needs updating.");
    EXPECT_FALSE (rig.View().status.visible) << rig.View().status.text;
}
}

namespace
{
// A unit pulled while it erases, whose calls then answer with a Mach code
// (the driver's port is gone) rather than an IOKit one: the read that fails
// says the unit stopped answering, never that its erase failed.
TEST (EngineFailures, ACallThatFailsWithAMachCodeWhileErasingIsNoEraseFailure)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "a", R"({"goneAnswer": "0x10000003"})"), "");
    rig.Press();
    rig.Tick();
    ASSERT_EQ (rig.access->engineState(), EngineState::Erasing);
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "a"), "");
    // The read comes before the removal's notification is delivered.
    rig.engine->Tick();
    EXPECT_EQ (rig.access->engineState(), EngineState::Idle);
    EXPECT_EQ (rig.View().status.text, "VRX-a: the unit stopped answering while it was erased (error 10000003).");
}
}
