// Finding units (ScanUnits) and opening one (ConnectUnit) against the simulator.

#include "ClientTestSupport.h"
#include "Support/CapturedDebugLog.h"

#include <memory>
#include <thread>

namespace
{
using namespace ClientTest;

class Scanning : public testing::Test
{
protected:
    void StartClient (std::chrono::milliseconds scanDeadline = VRX_UpdateClientInterface::defaultScanDeadline)
    {
        client = std::make_unique<VRX_UpdateClientInterface> (shortPollWait);
        client->SetScanDeadline (scanDeadline);
        ASSERT_EQ (client->Initialize (&log, EventLog::Record), ClientStatus::Ok);
    }

    EventLog log;
    std::unique_ptr<VRX_UpdateClientInterface> client;
};

TEST_F (Scanning, EachScanEndsWithOneScanFinishedWhateverItFinds)
{
    {
        SimulatorHarness daemon ({});
        StartClient();
        EXPECT_TRUE (client->unitList.empty());
        EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::ScanFinished });
    }
    EXPECT_EQ (client->scanProblem, "");
    // No daemon at all: nothing is listed, and the scan says why.
    client->ScanUnits();
    EXPECT_TRUE (client->unitList.empty());
    EXPECT_EQ (client->scanProblem, "not running");
    EXPECT_EQ (log.Count (ClientEvent::ScanFinished), 2u);
}

// Every unit gets a record in the daemon's order, stable across scans; each
// probe connection is closed again.
TEST_F (Scanning, TwoUnitsAreListedInOrderAndLeftFree)
{
    SimulatorHarness daemon ({ Unit ("b", 0xA116, 2, 0x02000100), Unit ("a", 0xA008, 1, 0x01000007) });
    StartClient();
    ASSERT_EQ (UidsOf (*client), (std::vector<std::string> { "VRX-b", "VRX-a" }));
    client->ScanUnits();
    ASSERT_EQ (UidsOf (*client), (std::vector<std::string> { "VRX-b", "VRX-a" }));
    EXPECT_EQ (log.Count (ClientEvent::ScanFinished), 2u);
    EXPECT_STREQ (client->GetMessage(), "");

    for (const char* uid : { "VRX-a", "VRX-b" })
    {
        io_connect_t connection = 0;
        EXPECT_EQ (PlatformTest::Open (uid, connection), kIOReturnSuccess) << uid;
        IOServiceClose (connection);
    }
}

// The units are asked side by side: ten units that each take half a second
// to answer a probe are all read within a scan's two seconds.
TEST_F (Scanning, UnitsAreAskedSideBySide)
{
    std::vector<UnitDescription> units;
    for (int i = 0; i < 10; ++i)
        units.push_back (Unit ("u" + std::to_string (i), 0xA008, 1, 0x01000007));
    SimulatorHarness daemon (units);
    StartClient();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "u" + std::to_string (i), R"({"replyDelayMs": 100})"), "");

    client->ScanUnits();
    ASSERT_EQ (client->unitList.size(), 10u);
    for (const UnitRecord& unit : client->unitList)
    {
        EXPECT_EQ (unit.status, ClientStatus::Ok) << unit.uid;
        EXPECT_EQ (unit.firmwareVersion, 0x01000007u) << unit.uid;
    }
}

// A unit slower than the scan is listed by name as Waiting while its probe
// goes on; a later scan, which does not wait for it again, takes its answer,
// and the answer stands while the next probe of it is under way.
TEST_F (Scanning, AUnitSlowerThanTheScanIsWaitedForAndJoinsWhenItAnswers)
{
    SimulatorHarness daemon ({ Unit ("slow", 0xA116, 2, 0x02000100), Unit ("fast", 0xA008, 1, 0x01000007) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "slow", R"({"replyDelayMs": 150})"), "");
    StartClient (std::chrono::milliseconds (250));

    const UnitRecord* slow = FindUnit (*client, "VRX-slow");
    ASSERT_NE (slow, nullptr);
    EXPECT_EQ (slow->status, ClientStatus::Waiting);
    EXPECT_EQ (slow->deviceId, 0xA116) << "the registry's word, not the unit's";
    EXPECT_EQ (slow->firmwareVersion, 0u) << "nothing invented";
    EXPECT_EQ (FindUnit (*client, "VRX-fast")->status, ClientStatus::Ok);

    // The probe ends about 750 ms after it began (five slow replies).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (FindUnit (*client, "VRX-slow")->status != ClientStatus::Ok && std::chrono::steady_clock::now() < limit)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        client->ScanUnits();
    }
    slow = FindUnit (*client, "VRX-slow");
    ASSERT_EQ (slow->status, ClientStatus::Ok);
    EXPECT_EQ (slow->firmwareVersion, 0x02000100u);
    EXPECT_EQ (slow->hardwareRevision, 2);

    client->ScanUnits();
    EXPECT_EQ (FindUnit (*client, "VRX-slow")->status, ClientStatus::Ok) << "the last answer stands";
}

// Our own update opens a unit whose probe is under way: the probe is let
// finish first, so the unit is not found held by ourselves.
TEST_F (Scanning, ConnectingWaitsForTheUnitsOwnProbe)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"replyDelayMs": 100})"), "");
    StartClient (std::chrono::milliseconds (50));
    ASSERT_EQ (client->unitList.front().status, ClientStatus::Waiting);

    Connect (*client, "VRX-a");
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ (client->GetTransferBuffer (buffer, size), ClientStatus::Ok) << client->GetMessage();
    EXPECT_STREQ (client->GetMessage(), "VRX-a");
}

// A scan during our own update reads our unit through the update's own
// connection past the scan's deadline rather than drop that connection (a
// call given up on would); the other units' calls end at the deadline.
TEST_F (Scanning, OurOwnUnitIsReadPastTheDeadlineAndKeepsItsConnection)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000103) });
    StartClient();
    Connect (*client, "VRX-a");
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"replyDelayMs": 100})"), "");
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "b", R"({"replyDelayMs": 100})"), "");

    // a: its three registers by about 300 ms, within the 350 ms deadline;
    // b's probe (five replies) outlives it, and b's answer of the scan
    // before stands meanwhile.
    client->SetScanDeadline (std::chrono::milliseconds (350));
    client->ScanUnits();
    const UnitRecord* own = FindUnit (*client, "VRX-a");
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (own->status, ClientStatus::Ok);
    EXPECT_EQ (own->hardwareRevision, 1);
    ASSERT_EQ (client->unitList.size(), 2u);
    EXPECT_EQ (client->unitList.back().status, ClientStatus::Ok);
    EXPECT_EQ (client->unitList.back().firmwareVersion, 0x02000103u);

    uint32_t firmware = 0, secondary = 0;
    EXPECT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::Ok) << "the update's connection is still there";
    EXPECT_EQ (firmware, 0x01000007u);
}

// What a record holds for units of every kind.
TEST_F (Scanning, RecordsHoldTheIdentityAndTheProbeOfEachUnit)
{
    struct Expected
    {
        uint16_t deviceId;
        uint32_t firmware;
        uint16_t revision;
        uint16_t subRevision;
        ClientStatus status;
        bool upgradeCandidate;
    };
    struct Case
    {
        UnitDescription unit;
        const char* faults;   // JSON, or null
        bool held;            // by another application
        const char* uid;      // as listed; null: no record
        Expected expected;
    };

    UnitDescription longUid = Unit ("long", 0xA016, 1, 0x01000007);
    longUid.deviceUid = "VRX-0123456789abcdefghijklmnopqrstuvwxyz";
    UnitDescription withoutUid = Unit ("no-uid", 0xA008, 1, 0x01000007);
    withoutUid.deviceUid.reset();
    UnitDescription withoutDeviceId = Unit ("no-id", 0xA008, 1, 0x01000007);
    withoutDeviceId.deviceId.reset();

    const std::vector<Case> cases = {
        { Unit ("a008", 0xA008, 1, 0x01000007), nullptr, false, "VRX-a008", { 0xA008, 0x01000007, 1, 3, ClientStatus::Ok, true } },
        { Unit ("a016", 0xA016, 0x1234, 0x02000103), nullptr, false, "VRX-a016", { 0xA016, 0x02000103, 0x1234, 3, ClientStatus::Ok, true } },
        { Unit ("a108", 0xA108, 1, 0x01000007), nullptr, false, "VRX-a108", { 0xA108, 0x01000007, 1, 3, ClientStatus::Ok, false } },
        { Unit ("a116", 0xA116, 2, 0x02000100), nullptr, false, "VRX-a116", { 0xA116, 0x02000100, 2, 3, ClientStatus::Ok, false } },
        { longUid, nullptr, false, "VRX-0123456789abcdefghijklmnopq", { 0xA016, 0x01000007, 1, 3, ClientStatus::Ok, true } },
        { withoutUid, nullptr, false, nullptr, {} },
        { withoutDeviceId, nullptr, false, "VRX-no-id", { 0, 0x01000007, 1, 3, ClientStatus::Ok, false } },
        { Unit ("held", 0xA008, 1, 0x01000007), nullptr, true, "VRX-held", { 0xA008, 0, 0, 0, ClientStatus::InUse, true } },
        // A driver that answers a held unit's open with "busy" instead.
        { Unit ("busy", 0xA008, 1, 0x01000007), R"({"refuseOpen": "0xE00002D5"})", false, "VRX-busy",
          { 0xA008, 0, 0, 0, ClientStatus::InUse, true } },
        // The system refuses the open: no entitlement, or a user without the privilege.
        { Unit ("no-entitlement", 0xA008, 1, 0x01000007), R"({"refuseOpen": "0xE00002E2"})", false, "VRX-no-entitlement",
          { 0xA008, 0, 0, 0, ClientStatus::NotAllowed, true } },
        { Unit ("unprivileged", 0xA008, 1, 0x01000007), R"({"refuseOpen": "0xE00002C1"})", false, "VRX-unprivileged",
          { 0xA008, 0, 0, 0, ClientStatus::NotAllowed, true } },
        { Unit ("mute", 0xA008, 1, 0x01000007), R"({"failingReads": [0]})", false, "VRX-mute",
          { 0xA008, 0, 0, 0, ClientStatus::NotConnected, true } },
        { Unit ("no-info", 0xA116, 2, 0x02000100), R"({"failingReads": [12]})", false, "VRX-no-info",
          { 0xA116, 0x02000100, 0, 0, ClientStatus::Ok, false } },
    };
    std::vector<UnitDescription> units;
    for (const Case& c : cases)
        units.push_back (c.unit);
    SimulatorHarness daemon (units);
    for (const Case& c : cases)
    {
        if (c.faults != nullptr)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, c.unit.key, c.faults), "");
        }
        if (c.held)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::Hold, c.unit.key), "");
        }
    }
    StartClient();

    std::vector<std::string> listed;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.unit.key);
        if (c.uid == nullptr)
            continue;
        listed.push_back (c.uid);
        const UnitRecord* unit = FindUnit (*client, c.uid);
        ASSERT_NE (unit, nullptr);
        EXPECT_NE (unit->service, 0u);
        EXPECT_EQ (unit->deviceId, c.expected.deviceId);
        EXPECT_EQ (unit->firmwareVersion, c.expected.firmware);
        EXPECT_EQ (unit->hardwareRevision, c.expected.revision);
        EXPECT_EQ (unit->hardwareSubRevision, c.expected.subRevision);
        EXPECT_EQ (unit->status, c.expected.status);
        EXPECT_EQ (unit->upgradeCandidate, c.expected.upgradeCandidate);
    }
    EXPECT_EQ (UidsOf (*client), listed);
}

// CoreFoundation may withhold a string's own text: the UID is then copied
// out, long ones cut as before.
TEST_F (Scanning, UidsAreReadWhenTheirTextIsWithheld)
{
    struct Withheld
    {
        Withheld() { VrxWithholdCStringPointers (true); }
        ~Withheld() { VrxWithholdCStringPointers (false); }
    };
    UnitDescription longUid = Unit ("long", 0xA016, 1, 0x01000007);
    longUid.deviceUid = "VRX-0123456789abcdefghijklmnopqrstuvwxyz";
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), longUid });
    const Withheld withheld;
    StartClient();
    EXPECT_EQ (UidsOf (*client), (std::vector<std::string> { "VRX-a", "VRX-0123456789abcdefghijklmnopq" }));
    Connect (*client, "VRX-a");
    EXPECT_STREQ (client->GetMessage(), "VRX-a");
    EXPECT_EQ (client->GetDeviceId(), 0xA008);
    client.reset();
}

// Opening a unit: its UID becomes the message; a unit in use or gone is
// refused with the reason, and a refusal the program has no words for with
// its code.
TEST_F (Scanning, ConnectingOpensTheUnitOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        ControlCommand command;   // between the scan and the connect
        const char* argument;     // its JSON
        const char* message;
        bool connected;
    };
    const Case cases[] = {
        { "Free", ControlCommand::List, "", "VRX-u", true },
        { "InUse", ControlCommand::Hold, "", "hardware is in use", false },
        { "Busy", ControlCommand::SetFaults, R"({"refuseOpen": "0xE00002D5"})", "hardware is in use", false },
        { "NotPermitted", ControlCommand::SetFaults, R"({"refuseOpen": "0xE00002E2"})", "driver access not allowed", false },
        { "NotPrivileged", ControlCommand::SetFaults, R"({"refuseOpen": "0xE00002C1"})", "driver access not allowed", false },
        // Any other refusal says its code (here a plain kIOReturnError).
        { "Refused", ControlCommand::SetFaults, R"({"refuseOpen": "0xE00002BC"})",
          "the driver refused to open the unit (error e00002bc)", false },
        { "Gone", ControlCommand::Unplug, "", "the driver refused to open the unit (error e00002f0)", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorHarness daemon ({ Unit ("u", 0xA108, 1, 0x01000007) });
        StartClient();
        ASSERT_EQ (daemon.Control (c.command, "u", c.argument), "");
        Connect (*client, "VRX-u");
        EXPECT_STREQ (client->GetMessage(), c.message);
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        EXPECT_EQ (client->GetTransferBuffer (buffer, size), c.connected ? ClientStatus::Ok : ClientStatus::NotConnected);
        EXPECT_EQ (client->GetDeviceId(), c.connected ? 0xA108 : 0);
        client.reset();
    }
}

// A refusal with a code the program has no words for tells a developer
// which code it was, from a scan's probe (the unit then counts as not
// answering) and from the open of an update.
TEST_F (Scanning, ARefusedOpenTellsDevelopersItsCode)
{
    SimulatorHarness daemon ({ Unit ("u", 0xA108, 1, 0x01000007) });
    ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", R"({"refuseOpen": "0xE00002BC"})"), "");
    const std::string line = "VRX Updater debug: VRX-u: the driver refused to open the unit (error e00002bc)\n";
    {
        CapturedDebugLog debugLog;
        StartClient();
        EXPECT_EQ (debugLog.Text(), line);
    }
    ASSERT_NE (FindUnit (*client, "VRX-u"), nullptr);
    EXPECT_EQ (FindUnit (*client, "VRX-u")->status, ClientStatus::NotConnected);
    CapturedDebugLog debugLog;
    Connect (*client, "VRX-u");
    EXPECT_EQ (debugLog.Text(), line);
    client.reset();
}

TEST_F (Scanning, ConnectingWhileConnectedLetsTheFirstUnitGoFirst)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000100) });
    StartClient();
    Connect (*client, "VRX-a");
    log.events.clear();

    CapturedDebugLog debugLog;
    Connect (*client, "VRX-b");
    EXPECT_EQ (debugLog.Text(), CapturedDebugLog::disconnectLine);
    EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::Disconnected });
    EXPECT_STREQ (client->GetMessage(), "VRX-b");
    EXPECT_EQ (client->GetDeviceId(), 0xA116);

    io_connect_t connection = 0;
    EXPECT_EQ (PlatformTest::Open ("VRX-a", connection), kIOReturnSuccess);   // let go
    IOServiceClose (connection);
    EXPECT_EQ (PlatformTest::Open ("VRX-b", connection), kIOReturnExclusiveAccess);   // ours now
}

// The device-id of a newly connected unit never comes from the last one: a
// unit without "device-id" reads 0, and so does a service without "device
// UID", whose connection leaves the message as it was.
TEST_F (Scanning, AConnectedUnitsIdentityComesOnlyFromItsOwnRegistryEntries)
{
    UnitDescription withoutDeviceId = Unit ("no-id", 0xA008, 1, 0x01000007);
    withoutDeviceId.deviceId.reset();
    UnitDescription withoutUid = Unit ("no-uid", 0xA016, 1, 0x01000007);
    withoutUid.deviceUid.reset();
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000100), withoutDeviceId, withoutUid });
    StartClient();

    Connect (*client, "VRX-a");
    ASSERT_EQ (client->GetDeviceId(), 0xA116);
    Connect (*client, "VRX-no-id");
    EXPECT_EQ (client->GetDeviceId(), 0);
    EXPECT_STREQ (client->GetMessage(), "VRX-no-id");

    Connect (*client, "VRX-a");
    io_service_t serviceWithoutUid = 0;
    for (const io_service_t service : PlatformTest::MatchingServices())
    {
        if (PlatformTest::StringProperty (service, "device UID").empty())
            serviceWithoutUid = service;
        else
            IOObjectRelease (service);
    }
    ASSERT_NE (serviceWithoutUid, 0u);
    client->ConnectUnit (serviceWithoutUid);
    IOObjectRelease (serviceWithoutUid);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ (client->GetTransferBuffer (buffer, size), ClientStatus::Ok);   // open all the same
    EXPECT_EQ (client->GetDeviceId(), 0);
    EXPECT_STREQ (client->GetMessage(), "no driver present.");   // from letting "VRX-a" go
}

// A scan in the middle of an update reads every unit, the one being updated
// through the update's own connection (our hold is no other application's),
// and leaves that connection and the message alone. Only another client's
// hold counts as in use.
TEST_F (Scanning, AScanDuringAnUpdateLeavesTheUpdateAlone)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000100),
                               Unit ("c", 0xA116, 2, 0x02000100) });
    StartClient();
    Connect (*client, "VRX-a");
    uint32_t firmware = 0, secondary = 0;
    ASSERT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::Ok);
    ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
    ASSERT_EQ (daemon.Control (ControlCommand::Hold, "c"), "");
    log.events.clear();

    CapturedDebugLog debugLog;
    client->ScanUnits();
    EXPECT_EQ (debugLog.Text(), "");
    EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::ScanFinished });
    EXPECT_STREQ (client->GetMessage(), "VRX-a");
    ASSERT_EQ (client->unitList.size(), 3u);
    const UnitRecord* ours = FindUnit (*client, "VRX-a");
    EXPECT_EQ (ours->status, ClientStatus::Ok);
    EXPECT_EQ (ours->firmwareVersion, 0x01000007u);
    EXPECT_EQ (ours->hardwareRevision, 1);
    EXPECT_EQ (FindUnit (*client, "VRX-b")->status, ClientStatus::Ok);
    EXPECT_EQ (FindUnit (*client, "VRX-c")->status, ClientStatus::InUse);   // another client's

    bool erased = false;
    EXPECT_EQ (client->CheckErase (erased), ClientStatus::Ok);
    EXPECT_TRUE (erased);
    EXPECT_EQ (client->GetDeviceId(), 0xA008);
}

// Letting the unit go is a developer's matter: the terminal that runs the
// program hears of it only when the debug log is asked for, and then on
// standard error.
TEST_F (Scanning, DestroyingAConnectedClientLetsTheUnitGoAndSaysSoOnlyInTheDebugLog)
{
    const struct
    {
        const char* debug;   // VRX_UPDATER_DEBUG; null: unset
        const char* written;
    } cases[] = { { nullptr, "" }, { "", "" }, { "0", "" }, { "1", CapturedDebugLog::disconnectLine },
                  { "yes", CapturedDebugLog::disconnectLine } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.debug != nullptr ? c.debug : "(unset)");
        SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
        StartClient();
        Connect (*client, "VRX-a");
        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        log.events.clear();

        testing::internal::CaptureStdout();
        CapturedDebugLog debugLog (c.debug);
        client.reset();
        EXPECT_EQ (debugLog.Text(), c.written);
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::Disconnected });
        io_connect_t connection = 0;
        EXPECT_EQ (PlatformTest::Open ("VRX-a", connection), kIOReturnSuccess);
        IOServiceClose (connection);
    }
}
}
