// The offer follows the units: whatever a run ended with, UPDATE is offered
// exactly when a unit can be updated in the mode in force, and the summary
// counts that unit. The lines the run left stay while they hold: a line a
// scan proves wrong goes with that scan, a failure's own words stay, and the
// summary beside them names the units it speaks of.

#include "EngineTestSupport.h"

namespace
{
using namespace EngineTest;

const char* const notAnswering = "Error communicating, please power-cycle VRX units.";

struct OfferCase
{
    const char* name;
    std::vector<UnitDescription> units;
    std::function<void (EngineRig&)> beforeTheRun;     // after the first summary
    std::function<void (EngineRig&)> whileProgrammed;  // once the first unit's blocks go
    bool offered;                                      // UPDATE shown and enabled once the run has settled
    std::string device;                                // the summary's count then
    std::vector<std::string> statusHas;                // words the status line holds then
    std::vector<std::string> statusLacks;              // ...and words it no longer holds
};

std::vector<OfferCase> OfferCases()
{
    const UnitDescription a1 = TimedUnit ("a1", 0xA008, 1, 0x01000007);
    const UnitDescription b1 = TimedUnit ("b1", 0xA116, 2, carried);
    UnitDescription failing = a1;
    failing.faults.eraseErrorBits = 0x00400000;
    UnitDescription mute = TimedUnit ("mute", 0xA116, 2, carried);
    mute.faults.replyDelayMs = 6000;
    const auto ok = [] (const std::string& reply) { EXPECT_EQ (reply, ""); };
    return {
        { "AllUpdated", { a1, b1 }, {}, {}, false, "1 of 2 units updated.\n", {}, {} },
        // The erase failed before anything was written: the unit can be
        // updated again, and its failure stays beside the summary.
        { "AFailure", { failing, b1 }, {}, {}, true, "1 of 2 units needs updating.",
          { "VRX-a1: the erase failed (status 00400000)." }, {} },
        { "AUnitPluggedMeanwhile", { a1, b1 }, {},
          [ok] (EngineRig& rig) {
              ok (rig.daemon.Control (ControlCommand::Plug, "late",
                                      R"({"uid": "VRX-late", "deviceId": "0xA008", "hardwareRevision": 1, "firmware": "0x01000007"})"));
              ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.Listed ("late") != nullptr; }));
          },
          true, "1 of 3 units needs updating.", { "1 of 2 units updated." }, {} },
        // Held at its turn, let go while the first unit was written.
        { "AUnitReleasedMeanwhile", { TimedUnit ("h", 0xA016, 1, 0x02000102), a1, b1 },
          [ok] (EngineRig& rig) { ok (rig.daemon.Control (ControlCommand::Hold, "h")); },
          [ok] (EngineRig& rig) { ok (rig.daemon.Control (ControlCommand::Release, "h")); },
          true, "1 of 3 units needs updating.", { "1 of 3 units updated." }, { "in use" } },
        // A unit whose every reply is 6 s late beside a healthy one: the
        // healthy one is offered and updated, the silent one named.
        { "ASilentUnitBesideAHealthyOne", { a1, mute },
          [] (EngineRig& rig) {
              rig.TickUntil ([&] { return rig.engine->AnswerOverdue ("VRX-mute"); }, 400);
              EXPECT_EQ (rig.View().device.text, "1 of 2 units needs updating.");
              EXPECT_EQ (rig.View().status.text, "VRX-mute does not answer. " + std::string (notAnswering));
              EXPECT_TRUE (rig.View().status.visible);
              EXPECT_TRUE (rig.View().buttonEnabled && rig.View().buttonVisible);
          },
          {}, false, notAnswering, { "VRX-mute" }, {} },
    };
}

TEST (OfferRule, AfterEveryRunUpdateIsOfferedExactlyWhenAUnitCanBeUpdated)
{
    for (const OfferCase& c : OfferCases())
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (c.units);
        if (c.beforeTheRun)
            c.beforeTheRun (rig);
        rig.Press();
        if (c.whileProgrammed)
        {
            ASSERT_TRUE (rig.TickUntil ([&] { return rig.engine->State() == EngineState::Programming; }));
            rig.Tick();
            c.whileProgrammed (rig);
        }
        ASSERT_TRUE (rig.RunToIdle());
        // Settled: the rescans a run's end asks for are done.
        for (int i = 0; i < 10; ++i)
            rig.Tick();

        const UpdateView& view = rig.View();
        EXPECT_EQ (view.buttonEnabled && view.buttonVisible, c.offered);
        if (! c.offered)
        {
            EXPECT_FALSE (view.buttonEnabled);
        }
        EXPECT_EQ (view.device.text, c.device);
        EXPECT_TRUE (view.device.visible);
        for (const std::string& words : c.statusHas)
            EXPECT_NE (view.status.text.find (words), std::string::npos) << words << " in: " << view.status.text;
        for (const std::string& words : c.statusLacks)
            EXPECT_EQ (view.status.text.find (words), std::string::npos) << words << " in: " << view.status.text;
        if (! c.statusHas.empty())
        {
            EXPECT_TRUE (view.status.visible);
        }

        // UPDATE brings what was offered, and only that.
        if (c.offered)
        {
            rig.Press();
            EXPECT_NE (rig.engine->State(), EngineState::Idle) << "a unit was started";
            ASSERT_TRUE (rig.RunToIdle());
        }
    }
}

// A unit plugged in while another is written is offered on the tick after
// the run's end, without waiting for a scan; the run's count stays in view.
TEST (OfferRule, AUnitPluggedInDuringARunIsOfferedOnTheTickAfterTheRunEnds)
{
    EngineRig rig ({ TimedUnit ("a1", 0xA008, 1, 0x01000007), TimedUnit ("b1", 0xA116, 2, carried) });
    rig.Press();
    ASSERT_TRUE (rig.TickUntil ([&] { return rig.engine->State() == EngineState::Programming; }));
    ASSERT_EQ (rig.daemon.Control (ControlCommand::Plug, "late",
                                   R"({"uid": "VRX-late", "deviceId": "0xA008", "hardwareRevision": 1, "firmware": "0x01000007"})"),
               "");
    ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.Listed ("late") != nullptr; }));
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.View().device.text, "1 of 2 units updated.\n");
    rig.Tick();
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 of 3 units needs updating.", true, "1 of 2 units updated.", true,
                                              "Power-cycle VRX-a1 to start its new firmware.", true, true, true }));
}
}
