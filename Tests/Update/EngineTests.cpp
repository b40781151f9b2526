// The update engine against the simulator: whole runs in every mode, what the
// panel shows at their end, what the units hold and run afterwards, the
// not-ready count, and the ticks a unit takes.

#include "EngineTestSupport.h"

#include <set>

namespace
{
using namespace EngineTest;

struct Expected
{
    std::string key;
    uint16_t deviceId;       // the image the unit should hold is the one for this device...
    uint16_t revision;       // ...and revision
    std::string firmwareAfterPowerCycle;
    std::string deviceIdAfterPowerCycle;
};

struct RunCase
{
    const char* name;
    UpdateMode mode;
    std::vector<UnitDescription> units;
    const char* device;      // the run's last words
    const char* message;
    std::vector<Expected> updated;
    std::vector<std::string> untouched;
    const char* summaryAfterPowerCycles;
    const char* summaryBefore = nullptr;   // null: "N of M units need updating."
};

std::vector<RunCase> RunCases()
{
    const auto M = [] (UpdateMode m) { return m; };
    return {
        { "TwoUnitsBothUpdated", M (UpdateMode::Standard),
          { TimedUnit ("a008", 0xA008, 1, 0x01000007), TimedUnit ("a116", 0xA116, 2, 0x02000102) },
          "2 of 2 units updated.\n", "Power-cycle VRX-a008 and VRX-a116 to start their new firmware.",
          { { "a008", 0xA008, 1, "0x02000103", "0xA008" }, { "a116", 0xA116, 2, "0x02000103", "0xA116" } }, {},
          "2 of 2 units are up to date.\n" },
        // The second unit is examined and left; the run goes on to the third,
        // so that one power-cycle finishes every unit.
        { "NeedsUpToDateNeeds", M (UpdateMode::Standard),
          { TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, 0x02000103), TimedUnit ("c", 0xA108, 1, 0x02000100) },
          "2 of 3 units updated.\n", "Power-cycle VRX-a and VRX-c to start their new firmware.",
          { { "a", 0xA008, 1, "0x02000103", "0xA008" }, { "c", 0xA108, 1, "0x02000103", "0xA108" } }, { "b" },
          "3 of 3 units are up to date.\n" },
        // An 0xA0xx unit at the carried version takes the 0xA1xx image and comes back as one.
        { "Tb3UpgradeOfAnA0Unit", M (UpdateMode::Tb3Upgrade),
          { TimedUnit ("a", 0xA008, 1, 0x02000103) },
          "1 of 1 unit updated.\n", "Power-cycle VRX-a to start its new firmware.",
          { { "a", 0xA108, 1, "0x02000103", "0xA108" } }, {}, "Unit is up to date.\n", "1 unit can be upgraded." },
        // What the summary counts is what the run writes: an 0xA1xx unit below
        // the carried version is installed again, one at it is left alone,
        // and an 0xA0xx unit is upgraded.
        { "Tb3UpgradeWritesWhatItsSummaryCounts", M (UpdateMode::Tb3Upgrade),
          { TimedUnit ("a", 0xA116, 2, 0x02000102), TimedUnit ("b", 0xA116, 2, 0x02000103), TimedUnit ("c", 0xA008, 1, 0x01000007) },
          "2 of 3 units updated.\n", "Power-cycle VRX-a and VRX-c to start their new firmware.",
          { { "a", 0xA116, 2, "0x02000103", "0xA116" }, { "c", 0xA108, 1, "0x02000103", "0xA108" } }, { "b" },
          "3 of 3 units are up to date.\n", "2 of 3 units can be upgraded or updated." },
    };
}

// Every unit's store, its next firmware and the panel's last words after a
// whole run; then the power-cycles the panel asks for, and the summary that
// follows. The mode is back to Standard at the end of every run.
TEST (Engine, RunsUpdateEveryUnitThatNeedsItInTurn)
{
    for (const RunCase& c : RunCases())
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (c.units);
        auto& access = *rig.access;
        ASSERT_TRUE (rig.engine->SetUpdateMode (c.mode));
        rig.engine->ShowScanSummary();
        char counted[64];
        std::snprintf (counted, sizeof counted, "%zu of %zu units need%s updating.", c.updated.size(), c.units.size(),
                       c.updated.size() == 1 ? "s" : "");
        EXPECT_EQ (rig.View().device.text, c.summaryBefore != nullptr ? std::string (c.summaryBefore)
                                           : c.units.size() == 1       ? std::string ("1 unit needs updating.")
                                                                       : std::string (counted));

        rig.Press();
        EXPECT_EQ (rig.View().status.text, "Initializing...");
        EXPECT_TRUE (rig.View().busy);
        EXPECT_FALSE (rig.View().buttonVisible);

        // Each next unit starts in the tick that finalised the one before.
        int handOvers = 0;
        while (access.engineState() != EngineState::Idle)
        {
            const EngineState before = access.engineState();
            rig.Tick();
            handOvers += before == EngineState::Finalising && access.engineState() == EngineState::Erasing;
            ASSERT_LT (rig.ticks, 5000);
        }
        EXPECT_EQ (handOvers, int (c.updated.size()) - 1);

        EXPECT_EQ (ShownBy (rig.View()), (Shown { c.device, true, "Finalizing...", false, c.message, true, false, false }));
        EXPECT_EQ (rig.View().version.text, "");
        EXPECT_EQ (rig.View().info.text, "Installs FW version 2.0.1 (build 3)");
        EXPECT_EQ (access.updateMode(), UpdateMode::Standard);

        for (const Expected& unit : c.updated)
        {
            SCOPED_TRACE (unit.key);
            EXPECT_EQ (rig.Property (unit.key, "storeCrc"), EmbeddedDataCrc (unit.deviceId, unit.revision, UpdateMode::Standard));
            EXPECT_EQ (rig.Property (unit.key, "firmwareAfterPowerCycle"), unit.firmwareAfterPowerCycle);
            EXPECT_EQ (rig.Property (unit.key, "deviceIdAfterPowerCycle"), unit.deviceIdAfterPowerCycle);
        }
        for (const std::string& key : c.untouched)
            EXPECT_EQ (rig.Property (key, "bytesReceived"), "0") << key;

        for (const Expected& unit : c.updated)
            ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, unit.key)) << unit.key;
        EXPECT_EQ (rig.View().device.text, c.summaryAfterPowerCycles);
    }
}

UnitDescription NoDeviceId (UnitDescription unit)
{
    unit.faults.noDeviceId = true;
    return unit;
}

// Nothing to do: the run ends at once, saying so on the status line, and the
// button stays hidden until the next summary.
TEST (Engine, ARunWithNothingToDoEndsAtOnce)
{
    struct Case
    {
        const char* name;
        UpdateMode mode;
        std::vector<UnitDescription> units;
        const char* status;
    };
    const Case cases[] = {
        { "TwoUpToDate", UpdateMode::Standard, { Unit ("a", 0xA116, 2, carried), Unit ("b", 0xA108, 1, 0x80000000u) },
          "2 of 2 units are up to date.\n" },
        { "OneUpToDate", UpdateMode::Standard, { Unit ("a", 0xA116, 2, carried) }, "Unit is up to date.\n" },
        { "Tb3AtTheLimit", UpdateMode::Tb3Upgrade, { Unit ("a", 0xA108, 1, 0x02000104) }, "Unit is up to date.\n" },
        { "Tb3AnA1UnitAtTheCarriedVersion", UpdateMode::Tb3Upgrade, { Unit ("a", 0xA116, 2, carried) }, "Unit is up to date.\n" },
        // No image for this device: examined, not started, and never called up to date.
        { "NoImageForTheDevice", UpdateMode::Standard, { Unit ("a", 0xB001, 1, 0x01000007) },
          "No firmware in this program fits VRX-a." },
        { "NoDeviceId", UpdateMode::Standard, { NoDeviceId (Unit ("a", 0xA008, 1, 0x01000007)) },
          "No firmware in this program fits VRX-a." },
        // Nothing claims success without a file to program.
        { "FileModeWithoutAFile", UpdateMode::File, { Unit ("a", 0xA008, 1, 0x01000007) }, "No valid firmware file is loaded." },
        { "NoUnits", UpdateMode::Standard, {}, "0 of 0 units are up to date.\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig (c.units);
        auto& access = *rig.access;
        ASSERT_TRUE (rig.engine->SetUpdateMode (c.mode));

        rig.engine->StartUpdates();

        EXPECT_EQ (access.engineState(), EngineState::Idle);
        EXPECT_EQ (rig.View().status.text, c.status);
        EXPECT_TRUE (rig.View().status.visible);
        EXPECT_EQ (rig.View().version.text, "");
        EXPECT_FALSE (rig.View().buttonVisible);
        EXPECT_EQ (access.unitsExamined(), c.units.size());
        rig.Tick();
        EXPECT_FALSE (rig.View().buttonVisible);
        for (const auto& unit : c.units)
            EXPECT_EQ (rig.Property (unit.key, "bytesReceived"), "0");
    }
}

// A reset erases the one unit and writes nothing: "Restoring..." while it
// erases, then the count, and the factory firmware after a power-cycle.
TEST (Engine, AFactoryResetErasesTheUnitOnly)
{
    EngineRig rig ({ TimedUnit ("a", 0xA116, 2, carried) });
    auto& access = *rig.access;
    ASSERT_TRUE (rig.engine->SelectFactoryReset());

    rig.Press();
    rig.Tick();
    EXPECT_EQ (rig.View().status.text, "Restoring...");
    EXPECT_EQ (rig.View().device.text, "VRX-a");
    ASSERT_TRUE (rig.RunToIdle());

    EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 of 1 unit reset.\n", true, "Restoring...", false,
                                          "Power-cycle VRX-a to start its factory firmware.", true, false, false }));
    EXPECT_FALSE (rig.View().busy);
    EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
    EXPECT_EQ (rig.View().info.text, "Installs FW version 2.0.1 (build 3)");
    EXPECT_EQ (rig.Property ("a", "bytesReceived"), "0");
    EXPECT_EQ (rig.Property ("a", "firmwareAfterPowerCycle"), "0x01000007");
    ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
    EXPECT_EQ (rig.View().device.text, "1 unit needs updating.");
}

// An embedded image takes 546 ready ticks after the erase: 544 that write a
// full block, one that reads the end record alone, and one that finalises.
TEST (Engine, AnEmbeddedImageTakes546ReadyTicks)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    auto& access = *rig.access;
    rig.Press();
    ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
    ASSERT_EQ (rig.View().status.text, "Programming...");
    EXPECT_FALSE (rig.View().progressVisible);

    int ticks = 0;
    std::set<int> tenths;
    while (access.engineState() == EngineState::Programming && ticks < 1000)
    {
        rig.Tick();
        ++ticks;
        if (rig.View().progressVisible)
        {
            tenths.insert (int (access.progress() * 10));
            EXPECT_FALSE (rig.View().busy);
        }
        if (ticks == 544)
        {
            EXPECT_EQ (rig.Property ("a", "bytesReceived"), "2228224");
        }
        if (ticks == 545)
        {
            EXPECT_EQ (access.engineState(), EngineState::Programming) << "the end record alone";
            EXPECT_LT (access.progress(), 1.0);
        }
    }
    EXPECT_EQ (ticks, 546);
    EXPECT_EQ (access.engineState(), EngineState::Finalising);
    EXPECT_EQ (tenths.size(), 10u) << "the bar moves all the way";
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (access.unitsDone(), 1u);
}

// 100 ticks in a row without the unit ready are waited out; the 101st ends
// the update. The count starts again at every ready tick.
TEST (Engine, TheUnitMayBeNotReadyFor100TicksInARow)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    auto& access = *rig.access;
    rig.Press();
    ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
    rig.Tick();
    ASSERT_EQ (rig.Property ("a", "bytesReceived"), "4096");

    const auto notReadyFor100Ticks = [&] {
        ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "a", R"({"neverReady": true})"), "");
        for (int i = 0; i < 100; ++i)
            rig.Tick();
        ASSERT_EQ (access.engineState(), EngineState::Programming);
        EXPECT_EQ (rig.View().status.text, "Programming...");
    };
    notReadyFor100Ticks();
    ASSERT_EQ (rig.daemon.Control (ControlCommand::ClearFaults, "a"), "");
    rig.Tick();
    EXPECT_EQ (rig.Property ("a", "bytesReceived"), "8192");

    notReadyFor100Ticks();
    rig.Tick();
    EXPECT_EQ (access.engineState(), EngineState::Idle);
    EXPECT_EQ (rig.View().status.text, "VRX-a: the unit was not ready for data for 10 s.");
}

// A file image whose data end in the same chunk as its end record finalises
// in the tick that writes them; one whose data fill the chunk exactly reads
// the end record on the next ready tick and finalises on the one after.
TEST (Engine, FinalisingFollowsTheLastChunk)
{
    struct Case
    {
        const char* name;
        size_t payload;             // image bytes = 20 + payload + 4
        int ticksToFinalise;
    };
    const Case cases[] = {
        { "EndRecordInTheLastChunk", 1000, 1 },
        { "LoneEndRecord", 4096 - 24, 3 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlatformTest::TemporaryFolder folder;
        const std::string path = folder.path + "/small.mcs";
        WriteFile (path, SmallImageHex (0xA008, 1, 0x02000103, c.payload));

        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
        auto& access = *rig.access;
        ASSERT_TRUE (rig.engine->ReplaceFileImage (HexImage::LoadFile (path.c_str())));
        ASSERT_TRUE (access.fileImage()->IsValid());
        ASSERT_TRUE (rig.engine->SetUpdateMode (UpdateMode::File));
        rig.Press();
        ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));

        int ticks = 0;
        while (access.engineState() == EngineState::Programming && ticks < 10)
        {
            rig.Tick();
            ++ticks;
        }
        EXPECT_EQ (ticks, c.ticksToFinalise);
        EXPECT_EQ (access.engineState(), EngineState::Finalising);
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", DataCrcOf (*access.fileImage()), "0x02000103"));
    }
}
}

namespace
{
using namespace EngineTest;

// UPDATE carries the mode the user saw and confirmed: when a menu command
// reached the engine first and another mode is in force, nothing starts and
// the status line says so; the unit is not touched.
TEST (Engine, AConfirmedModeNoLongerInForceStartsNothing)
{
    EngineRig rig ({ Unit ("a", 0xA008, 1, 0x01000007) });
    const struct
    {
        const char* name;
        UpdateMode inForce;
        UpdateMode confirmed;
        const char* uid;
    } cases[] = { { "a reset in force, the standard update pressed", UpdateMode::FactoryReset, UpdateMode::Standard, "" },
                  { "the standard update in force, a reset confirmed", UpdateMode::Standard, UpdateMode::FactoryReset, "VRX-a" },
                  { "a TB3 upgrade in force, the standard update pressed", UpdateMode::Tb3Upgrade, UpdateMode::Standard, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (rig.engine->SetUpdateMode (c.inForce));
        rig.engine->StartUpdates (c.uid, c.confirmed);
        EXPECT_EQ (rig.engine->State(), EngineState::Idle);
        EXPECT_EQ (rig.View().status.text, "Nothing was started: the mode changed meanwhile. Press UPDATE again.");
        EXPECT_TRUE (rig.View().buttonEnabled) << "the mode in force is offered";
        EXPECT_EQ (rig.Property ("a", "state"), "idle");
        EXPECT_EQ (rig.Property ("a", "bytesReceived"), "0");
        EXPECT_TRUE (rig.presenter.runs.empty()) << "no run began";
    }
}
}

namespace
{
using namespace EngineTest;

// With several units attached, the file and factory-reset modes name the unit
// they work on (the first listed until another is chosen) and work on that
// one only; a chosen unit that has gone gives way to the first listed again.
TEST (Engine, TheOneUnitModesWorkOnTheUnitChosen)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, carried) });
    ASSERT_TRUE (rig.engine->SelectFactoryReset());
    EXPECT_EQ (rig.View().device.text, "VRX-a will be restored to factory default.");
    EXPECT_EQ (rig.View().status.text, "2 units found: choose another in the File menu.");
    EXPECT_TRUE (rig.View().buttonEnabled);

    ASSERT_TRUE (rig.engine->ChooseUnit ("VRX-b"));
    EXPECT_EQ (rig.View().device.text, "VRX-b will be restored to factory default.");
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_EQ (rig.View().device.text, "1 of 1 unit reset.\n");
    EXPECT_EQ (rig.Property ("b", "state"), "erased");
    EXPECT_EQ (rig.Property ("a", "state"), "idle");
    EXPECT_EQ (rig.Property ("a", "bytesReceived"), "0");

    ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "b"), "");
    ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return rig.engine->Client().unitList.size() == 1; }));
    EXPECT_EQ (rig.engine->OneUnit(), "VRX-a");
}
}
