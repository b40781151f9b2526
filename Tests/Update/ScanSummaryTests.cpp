// The scan summary over simulated unit sets: every outcome, its wording, the
// UPDATE button and the rescan it asks for.

#include "PanelTestSupport.h"
#include "Support/QuietUpdateClient.h"

#include <set>
#include <vector>

namespace
{
using namespace PanelTest;

struct SimulatedUnit
{
    UnitDescription unit;
    bool held = false;     // by another application
    bool silent = false;   // its firmware version cannot be read
    bool refused = false;  // the system does not let the program open it (no entitlement)
};

SimulatedUnit Free (const std::string& key, uint16_t deviceId, uint32_t firmware)
{
    return { Unit (key, deviceId, 1, firmware) };
}

SimulatedUnit Held (const std::string& key)
{
    return { Unit (key, 0xA008, 1, 0x01000007), true, false };
}

SimulatedUnit Silent (const std::string& key)
{
    return { Unit (key, 0xA116, 2, carried), false, true };
}

SimulatedUnit Refused (const std::string& key)
{
    return { Unit (key, 0xA008, 1, 0x01000007), false, false, true };
}

struct SummaryCase
{
    const char* name;
    UpdateMode mode;
    std::vector<SimulatedUnit> units;
    const char* device;
    const char* status;   // null: hidden
    bool buttonEnabled;
    bool buttonVisible;
    bool rescan;
};

const char* const inUse = "VRX unit in use, please close all applications.";
const char* const notAnswering = "Error communicating, please power-cycle VRX units.";
const char* const notAllowed = "VRX Updater is not allowed to reach the VRX driver: the system refused to open it.";

std::vector<SummaryCase> Cases()
{
    using M = UpdateMode;
    const auto old = 0x02000102u;
    return {
        { "NoUnits", M::Standard, {}, "No VRX units found.", nullptr, false, false, false },
        { "InUse", M::Standard, { Held ("a") }, inUse, nullptr, false, true, true },
        // A unit that has not answered is waited for (and asked again)
        // while the others are summarised and offered.
        { "NotAnsweringYet", M::Standard, { Silent ("a"), Free ("b", 0xA008, old) }, "1 of 2 units needs updating.",
          "Waiting for VRX-a to answer.", true, true, false },
        { "NotAnsweringYetBesideAnUpToDateUnit", M::Standard, { Silent ("a"), Free ("b", 0xA116, carried) },
          "Waiting for VRX-a to answer.", nullptr, false, true, false },
        { "InUseWinsOverNotAnswering", M::Standard, { Silent ("a"), Held ("b") }, inUse, nullptr, false, true, true },
        { "InUseInEveryMode", M::FactoryReset, { Held ("a") }, inUse, nullptr, false, true, true },
        // A refused open is neither "in use" nor "power-cycle": its own words, before either.
        { "NotAllowed", M::Standard, { Refused ("a"), Free ("b", 0xA008, old) }, notAllowed, nullptr, false, true, false },
        { "NotAllowedWinsOverInUse", M::Standard, { Held ("a"), Refused ("b") }, notAllowed, nullptr, false, true, false },

        // The version plays no part in a reset.
        { "FactoryResetOneUnit", M::FactoryReset, { Free ("a", 0xA116, carried) },
          "Unit will be restored to factory default.", nullptr, true, true, false },
        { "FactoryResetTwoUnits", M::FactoryReset, { Free ("a", 0xA116, carried), Free ("b", 0xA008, old) },
          "VRX-a will be restored to factory default.", "2 units found: choose another in the File menu.", true, true, false },
        { "FileOneUnit", M::File, { Free ("a", 0xA116, carried) },
          "Unit will update to provided file.", nullptr, true, true, false },
        { "FileTwoUnits", M::File, { Free ("a", 0xA116, carried), Free ("b", 0xA008, old) },
          "VRX-a will update to provided file.", "2 units found: choose another in the File menu.", true, true, false },
        // The file mode says so too, rather than keep an offer for a unit that is gone.
        { "FileNoUnits", M::File, {}, "No VRX units found.", nullptr, false, false, false },
        { "FileNotAnsweringYet", M::File, { Silent ("a") }, "Waiting for VRX-a to answer.", nullptr, false, true, false },
        // The file mode with nothing valid to program offers nothing.
        { "FileWithoutAValidFile", M::File, { Free ("a", 0xA116, carried) }, "No valid firmware file is loaded.", nullptr,
          false, true, false },

        { "OneUpToDate", M::Standard, { Free ("a", 0xA116, carried) }, "Unit is up to date.\n", nullptr, false, true, false },
        // Version words compare unsigned: a top bit set is a high version.
        { "OneFarAhead", M::Standard, { Free ("a", 0xA116, 0x80000000u) }, "Unit is up to date.\n", nullptr, false, true, false },
        { "TwoOfTwoUpToDate", M::Standard, { Free ("a", 0xA116, carried), Free ("b", 0xA108, 0x02000104) },
          "2 of 2 units are up to date.\n", nullptr, false, true, false },
        { "OneNeedsUpdating", M::Standard, { Free ("a", 0xA116, old) }, "1 unit needs updating.", nullptr, true, true, false },
        { "OneOfThree", M::Standard, { Free ("a", 0xA116, carried), Free ("b", 0xA008, 0x01000007), Free ("c", 0xA108, carried) },
          "1 of 3 units needs updating.", nullptr, true, true, false },
        { "TwoOfThree", M::Standard, { Free ("a", 0xA116, old), Free ("b", 0xA008, 0x01000007), Free ("c", 0xA108, carried) },
          "2 of 3 units need updating.", nullptr, true, true, false },
        { "TwoOfTwo", M::Standard, { Free ("a", 0xA116, old), Free ("b", 0xA008, 0) },
          "2 of 2 units need updating.", nullptr, true, true, false },
        // Below the carried version, but no image here fits: never "up to date".
        { "NoImageFits", M::Standard, { Free ("a", 0xB001, old) }, "No firmware in this program fits this unit.", nullptr,
          false, true, false },
        { "NoImageFitsOneOfTwo", M::Standard, { Free ("a", 0xB001, old), Free ("b", 0xA116, carried) },
          "No firmware in this program fits 1 of 2 units.", nullptr, false, true, false },
        { "NoImageBesideOneThatNeedsUpdating", M::Standard, { Free ("a", 0xB001, old), Free ("b", 0xA008, old) },
          "1 of 2 units needs updating.", nullptr, true, true, false },
        { "TheDefaultSet", M::Standard, { Free ("a008", 0xA008, 0x01000007), Free ("a116", 0xA116, carried) },
          "1 of 2 units needs updating.", nullptr, true, true, false },

        // An 0xA0xx unit at the carried version is upgraded; an 0xA1xx one is not.
        { "Tb3UpgradeCandidate", M::Tb3Upgrade, { Free ("a", 0xA016, carried) }, "1 unit can be upgraded.", nullptr, true, true, false },
        { "Tb3UpgradeUpToDate", M::Tb3Upgrade, { Free ("a", 0xA116, carried) }, "Unit is up to date.\n", nullptr, false, true, false },
        { "Tb3UpgradeOneOfTwo", M::Tb3Upgrade, { Free ("a", 0xA116, carried), Free ("b", 0xA016, carried) },
          "1 of 2 units can be upgraded.", nullptr, true, true, false },
        // An 0xA1xx unit below the carried version is updated, not upgraded.
        { "Tb3UpgradeAndAnUpdate", M::Tb3Upgrade, { Free ("a", 0xA116, old), Free ("b", 0xA016, carried) },
          "2 of 2 units can be upgraded or updated.", nullptr, true, true, false },
        { "Tb3UpgradeOfAnA1UnitOnlyUpdates", M::Tb3Upgrade, { Free ("a", 0xA116, old), Free ("b", 0xA108, carried) },
          "1 of 2 units needs updating.", nullptr, true, true, false },
        { "Tb3UpgradeTwoOfTwoUpToDate", M::Tb3Upgrade, { Free ("a", 0xA116, carried), Free ("b", 0xA108, carried) },
          "2 of 2 units are up to date.\n", nullptr, false, true, false },
    };
}

// Each case: the set plugged in, the mode chosen, stale lines on the panel,
// then a scan; its ScanFinished brings the summary.
TEST (ScanSummary, WordsEveryUnitSetAndOffersTheButtonOnlyWhenItCanWork)
{
    for (const SummaryCase& c : Cases())
    {
        SCOPED_TRACE (c.name);
        std::vector<UnitDescription> units;
        for (const auto& u : c.units)
            units.push_back (u.unit);
        SimulatorHarness daemon (units);
        for (const auto& u : c.units)
        {
            if (u.held)
            {
                ASSERT_EQ (daemon.Control (ControlCommand::Hold, u.unit.key), "");
            }
            if (u.silent)
            {
                ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, u.unit.key, R"({"failingReads": [0]})"), "");
            }
            if (u.refused)
            {
                ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, u.unit.key, R"({"refuseOpen": "0xE00002E2"})"), "");
            }
        }

        auto panel = BuildPanel();
        MainComponentTestAccess access (*panel);
        ASSERT_EQ (access.shown().units.size(), c.units.size());
        access.deviceLabel().setText ("stale", juce::dontSendNotification);
        access.deviceLabel().setVisible (false);
        access.statusLabel().setText ("stale", juce::dontSendNotification);
        access.statusLabel().setVisible (true);
        access.messageLabel().setText ("stale", juce::dontSendNotification);
        access.messageLabel().setVisible (true);
        access.busyAnimation().setVisible (true);

        bool rescan = false;
        access.OnEngine ([&] (UpdateEngine&, UpdateEngineTestAccess& engine) {
            engine.rescanRequested() = false;
            engine.SetUpdateMode (c.mode);
            if (c.mode == UpdateMode::File && std::string (c.name) != "FileWithoutAValidFile")
                engine.fileImage() = HexImage::LoadText (":00000001FF\n");
            engine.client().ScanUnits();
            rescan = engine.rescanRequested();
        });

        Shown shown = ShownBy (access);
        if (! shown.statusVisible)
            shown.status.clear();   // a hidden status line's text does not matter
        const Shown expected { c.device, true, c.status != nullptr ? c.status : "", c.status != nullptr, "", false,
                               c.buttonEnabled, c.buttonVisible };
        EXPECT_EQ (shown, expected);
        EXPECT_FALSE (access.busyAnimation().isVisible());
        EXPECT_EQ (rescan, c.rescan);
    }
}

// Without the unit service nobody could be asked: that is said, not "no units".
TEST (ScanSummary, WithoutTheUnitServiceItIsNamed)
{
    auto panel = BuildPanel();
    MainComponentTestAccess access (*panel);
    EXPECT_EQ (ShownBy (access), (Shown { "Cannot reach the VRX unit service (not running).", true, "", false, "", false,
                                          false, false }));
}

// A client that cannot even begin to look for units leaves no offer standing.
TEST (ScanSummary, AFailedInitializeSaysNoUnitsFound)
{
    auto panel = BuildPanel ([] { return std::make_unique<QuietUpdateClient> (ClientStatus::IoError); });
    MainComponentTestAccess access (*panel);
    EXPECT_EQ (ShownBy (access), (Shown { "No VRX units found.", true, "", false, "", false, false, false }));
}

// While a unit is held, every tick scans again (a unit unplugged or plugged
// between two ticks shows in the list) until the holder lets go; then the
// normal summary, and the ticks stop scanning.
TEST (ScanSummary, RescansOnEveryTickUntilTheUnitInUseIsFree)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, carried) });
    ASSERT_EQ (daemon.Control (ControlCommand::Hold, "a"), "");
    auto panel = BuildPanel();
    MainComponentTestAccess access (*panel);
    const auto rescanRequested = [&access] {
        bool requested = false;
        access.OnEngine ([&requested] (UpdateEngine&, UpdateEngineTestAccess& engine) { requested = engine.rescanRequested(); });
        return requested;
    };
    EXPECT_EQ (access.deviceLabel().getText(), inUse);
    EXPECT_TRUE (rescanRequested());

    const struct
    {
        ControlCommand command;
        size_t listed;
    } ticks[] = { { ControlCommand::Unplug, 1 }, { ControlCommand::Plug, 2 }, { ControlCommand::List, 2 } };
    for (const auto& tick : ticks)
    {
        ASSERT_EQ (daemon.Control (tick.command, tick.command == ControlCommand::List ? "" : "b"), "");
        access.Tick();
        EXPECT_EQ (access.shown().units.size(), tick.listed);
        EXPECT_EQ (access.deviceLabel().getText(), inUse);
        EXPECT_FALSE (access.updateAllButton().isEnabled());
        EXPECT_TRUE (rescanRequested());
    }

    ASSERT_EQ (daemon.Control (ControlCommand::Release, "a"), "");
    access.Tick();
    EXPECT_EQ (ShownBy (access), (Shown { "1 of 2 units needs updating.", true, "", false, "", false, true, true }));
    EXPECT_FALSE (rescanRequested());
    access.Tick();
    EXPECT_FALSE (rescanRequested()) << "no scan without a request";
}
}

namespace
{
UnitRecord Listed (const char* uid, uint16_t deviceId, uint32_t firmware)
{
    UnitRecord unit;
    std::snprintf (unit.uid, sizeof unit.uid, "%s", uid);
    unit.deviceId = deviceId;
    unit.hardwareRevision = 1;
    unit.firmwareVersion = firmware;
    return unit;
}

// What the journal and the units say of them beyond their versions: a unit
// awaiting its power-cycle is said to, is not counted and not offered; an
// interrupted update comes before anything else and is offered, whatever
// version the unit still reports.
TEST (ScanSummary, UnitsAwaitingTheirPowerCycleAndInterruptedUpdates)
{
    using K = UnitStanding::Kind;
    using M = UpdateMode;
    const UnitRecord oldA = Listed ("VRX-a", 0xA008, 0x01000007);
    const UnitRecord oldB = Listed ("VRX-b", 0xA008, 0x01000007);
    UnitRecord heldC = Listed ("VRX-c", 0xA116, carried);
    heldC.status = ClientStatus::InUse;
    const struct
    {
        const char* name;
        M mode;
        std::vector<UnitRecord> units;
        UnitStandings standings;
        const char* device;
        const char* status;
        bool offered;
    } cases[] = {
        { "OneAwaiting", M::Standard, { oldA }, { { "VRX-a", { K::AwaitingPowerCycle, {} } } },
          "VRX-a is awaiting its power-cycle.", "", false },
        { "TwoAwaiting", M::Standard, { oldA, oldB },
          { { "VRX-a", { K::AwaitingPowerCycle, {} } }, { "VRX-b", { K::AwaitingPowerCycle, {} } } },
          "2 units are awaiting their power-cycle.", "", false },
        { "AwaitingBesideOneThatNeedsUpdating", M::Standard, { oldA, oldB }, { { "VRX-a", { K::AwaitingPowerCycle, {} } } },
          "1 of 2 units needs updating.", "VRX-a is awaiting its power-cycle.", true },
        { "AwaitingInTheTb3Upgrade", M::Tb3Upgrade, { oldA }, { { "VRX-a", { K::AwaitingPowerCycle, {} } } },
          "VRX-a is awaiting its power-cycle.", "", false },
        // A reset is asked for by name and asked about first.
        { "AwaitingCanBeReset", M::FactoryReset, { oldA }, { { "VRX-a", { K::AwaitingPowerCycle, {} } } },
          "Unit will be restored to factory default.", "", true },
        { "InterruptedBeforeAUnitInUse", M::Standard, { heldC, Listed ("VRX-a", 0xA116, carried) },
          { { "VRX-a", { K::Interrupted, "16 Dec at 14:03" } } },
          "The update of VRX-a was interrupted on 16 Dec at 14:03. Update it now.", "", true },
        { "TwoInterrupted", M::Standard, { oldA, oldB },
          { { "VRX-a", { K::Interrupted, "16 Dec at 14:03" } }, { "VRX-b", { K::Interrupted, "16 Dec at 14:03" } } },
          "The updates of VRX-a and 1 other unit were interrupted on 16 Dec at 14:03. Update them now.", "", true },
        { "ThreeInterruptedBesideOneInUse", M::Standard, { oldA, oldB, heldC, Listed ("VRX-d", 0xA008, 0x01000007) },
          { { "VRX-a", { K::Interrupted, "16 Dec at 14:03" } },
            { "VRX-b", { K::Interrupted, "16 Dec at 14:04" } },
            { "VRX-d", { K::Interrupted, "16 Dec at 14:04" } } },
          "The updates of VRX-a and 2 other units were interrupted on 16 Dec at 14:03. Update them now.", "", true },
        { "WithoutFirmwareWhateverItReports", M::Standard, { Listed ("VRX-a", 0xA116, carried) },
          { { "VRX-a", { K::WithoutFirmware, {} } } }, "1 unit needs updating.", "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const UnitListState list { c.units, c.mode, false, {}, &c.standings, c.units.front().uid };
        const ScanSummary summary = SummariseUnits (list);
        EXPECT_EQ (summary.device, c.device);
        EXPECT_EQ (summary.status, c.status);
        EXPECT_EQ (summary.buttonEnabled, c.offered);
        EXPECT_TRUE (summary.buttonVisible);
    }
}
}

namespace
{
UnitRecord Unanswered (const char* uid, ClientStatus status = ClientStatus::Waiting)
{
    UnitRecord unit = Listed (uid, 0xA116, 0);
    unit.status = status;
    unit.hardwareRevision = 0;
    return unit;
}

// Units that have not answered yet are named and waited for while the others
// are summarised and offered; one that has not answered for longer than a
// slow unit may take is not answering, and a power-cycle is asked for.
TEST (ScanSummary, UnitsThatHaveNotAnsweredAreWaitedForThenNotAnswering)
{
    using M = UpdateMode;
    const UnitRecord old = Listed ("VRX-b", 0xA008, 0x01000007);
    const UnitRecord current = Listed ("VRX-c", 0xA116, carried);
    const struct
    {
        const char* name;
        M mode;
        std::vector<UnitRecord> units;
        std::set<std::string> overdue;
        const char* device;
        const char* status;
        bool offered;
    } cases[] = {
        { "BesideOneThatNeedsUpdating", M::Standard, { Unanswered ("VRX-a"), old }, {}, "1 of 2 units needs updating.",
          "Waiting for VRX-a to answer.", true },
        { "AProbeThatFailedIsWaitedForToo", M::Standard, { Unanswered ("VRX-a", ClientStatus::NotConnected), old }, {},
          "1 of 2 units needs updating.", "Waiting for VRX-a to answer.", true },
        { "BesideAnUpToDateOne", M::Standard, { current, Unanswered ("VRX-a") }, {}, "Waiting for VRX-a to answer.", "", false },
        { "Two", M::Standard, { Unanswered ("VRX-a"), Unanswered ("VRX-d") }, {}, "Waiting for VRX-a and VRX-d to answer.", "",
          false },
        { "Three", M::Tb3Upgrade, { Unanswered ("VRX-a"), Unanswered ("VRX-d"), Unanswered ("VRX-e") }, {},
          "Waiting for 3 units to answer.", "", false },
        // One that has not answered for too long is named; the units that
        // answered are offered all the same.
        { "Overdue", M::Standard, { Unanswered ("VRX-a"), old }, { "VRX-a" }, "1 of 2 units needs updating.",
          "VRX-a does not answer. Error communicating, please power-cycle VRX units.", true },
        { "OverdueBesideAnUpToDateOne", M::Standard, { current, Unanswered ("VRX-a") }, { "VRX-a" }, notAnswering,
          "VRX-a does not answer.", false },
        { "TwoOverdue", M::Standard, { Unanswered ("VRX-a"), Unanswered ("VRX-d") }, { "VRX-a", "VRX-d" }, notAnswering,
          "VRX-a and VRX-d do not answer.", false },
        { "TheUnitOfAResetOverdue", M::FactoryReset, { Unanswered ("VRX-a"), old }, { "VRX-a" }, notAnswering,
          "VRX-a does not answer.", false },
        { "AnotherUnitThanTheResetOnesOverdue", M::FactoryReset, { old, Unanswered ("VRX-a") }, { "VRX-a" },
          "VRX-b will be restored to factory default.",
          "2 units found: choose another in the File menu. VRX-a does not answer. Error communicating, please power-cycle VRX units.",
          true },
        { "TheUnitOfAResetHasNotAnswered", M::FactoryReset, { Unanswered ("VRX-a"), old }, {}, "Waiting for VRX-a to answer.",
          "", false },
        { "AnotherUnitThanTheResetOnes", M::FactoryReset, { old, Unanswered ("VRX-a") }, {},
          "VRX-b will be restored to factory default.", "2 units found: choose another in the File menu.", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const UnitListState list { c.units, c.mode, false, {}, nullptr, c.units.front().uid, &c.overdue };
        const ScanSummary summary = SummariseUnits (list);
        EXPECT_EQ (summary.device, c.device);
        EXPECT_EQ (summary.status, c.status);
        EXPECT_EQ (summary.buttonEnabled, c.offered);
        EXPECT_TRUE (summary.buttonVisible);
        EXPECT_TRUE (summary.awaitAnswers) << "asked again";
    }
}
}
