// Arrival and removal of units: the notification set-up, and the handlers as
// the run loop delivers them (pumped here as the message loop would).

#include "ClientTestSupport.h"
#include "ScriptedDriver.h"
#include "UnitAccess/UnitConnection.h"
#include "Support/CapturedDebugLog.h"

#include <algorithm>
#include <memory>

namespace
{
using namespace ClientTest;

// A client set up as the main panel does it: notifications first, then
// Initialize, which reports the third scan.
class Notified : public testing::Test
{
protected:
    void StartClient()
    {
        client.reset();
        log.events.clear();
        client = std::make_unique<VRX_UpdateClientInterface> (shortPollWait);
        client->SetUpNotifications();
        ASSERT_EQ (client->Initialize (&log, EventLog::Record), ClientStatus::Ok);
        ASSERT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::ScanFinished });
        log.events.clear();
    }

    // Connects the unit and has it programming, as the update engine does.
    void StartProgramming (const std::string& uid, int blocks)
    {
        Connect (*client, uid);
        uint32_t size = 0;
        ASSERT_EQ (client->GetTransferBuffer (transferBuffer, size), ClientStatus::Ok);
        uint32_t firmware = 0, secondary = 0;
        ASSERT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::Ok);
        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        bool erased = false;
        ASSERT_EQ (client->CheckErase (erased), ClientStatus::Ok);
        ASSERT_TRUE (erased);
        ASSERT_EQ (client->BeginProgramming(), ClientStatus::Ok);
        std::fill (transferBuffer, transferBuffer + size, uint8_t (0x5A));
        for (int i = 0; i < blocks; ++i)
            client->WriteBlock (transferBuffer, size, uint32_t (i) * size);
    }

    EventLog log;
    std::unique_ptr<VRX_UpdateClientInterface> client;
    uint8_t* transferBuffer = nullptr;
};

// The set-up arms the notifications and leaves the first scan to Initialize:
// with units slow to answer, every scan counts.
TEST_F (Notified, TheSetUpArmsWithoutScanningAndLeavesNoDriverPresent)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000100) });
    VRX_UpdateClientInterface quiet (shortPollWait);
    CapturedDebugLog debugLog;
    quiet.SetUpNotifications();
    EXPECT_EQ (debugLog.Text(), "");
    EXPECT_STREQ (quiet.GetMessage(), "no driver present");
    EXPECT_TRUE (quiet.unitList.empty());

    // Armed: nothing is waiting to be delivered.
    EXPECT_EQ (PumpRunLoopSources (std::chrono::milliseconds (0)), 0);
    ASSERT_EQ (quiet.Initialize (&log, EventLog::Record), ClientStatus::Ok);
    EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::ScanFinished });
    EXPECT_EQ (UidsOf (quiet), (std::vector<std::string> { "VRX-a", "VRX-b" }));
}

TEST_F (Notified, AnArrivalCausesOneScan)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    StartClient();
    ASSERT_EQ (daemon.Control (ControlCommand::Plug, "b", R"({"uid": "VRX-b", "deviceId": "0xA016"})"), "");
    EXPECT_TRUE (log.events.empty());   // it waits for the run loop

    ASSERT_TRUE (PumpUntil ([&] { return ! log.events.empty(); }));
    PumpReadySources();
    EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::ScanFinished });
    EXPECT_EQ (UidsOf (*client), (std::vector<std::string> { "VRX-a", "VRX-b" }));
    EXPECT_TRUE (FindUnit (*client, "VRX-b")->upgradeCandidate);
}

// A removal rescans; when the unit is the connected one, it is let go first:
// the debug log's line and Disconnected come before ScanFinished.
TEST_F (Notified, ARemovalLetsTheConnectedUnitGoBeforeTheRescan)
{
    enum class Removal
    {
        Unplug,                // the cable is pulled during programming
        Vanish,                // the unit drops off the bus while it takes a block
        UnplugAfterARescan,    // the list was rebuilt since the connect
        UnplugAnother          // a unit that is not being updated
    };
    struct Case
    {
        const char* name;
        Removal removal;
        const char* logged;   // the debug log's lines
        std::vector<ClientEvent> events;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        { "Unplug", Removal::Unplug, CapturedDebugLog::disconnectLine,
          { ClientEvent::Disconnected, ClientEvent::ScanFinished }, { "VRX-b" } },
        { "Vanish", Removal::Vanish, CapturedDebugLog::disconnectLine,
          { ClientEvent::Disconnected, ClientEvent::ScanFinished }, { "VRX-b" } },
        { "UnplugAfterARescan", Removal::UnplugAfterARescan, CapturedDebugLog::disconnectLine,
          { ClientEvent::Disconnected, ClientEvent::ScanFinished }, { "VRX-b" } },
        { "UnplugAnother", Removal::UnplugAnother, "", { ClientEvent::ScanFinished }, { "VRX-a" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000100) });
        if (c.removal == Removal::Vanish)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "a", R"({"vanishAfterBlocks": 3})"), "");
        }
        StartClient();
        StartProgramming ("VRX-a", 2);
        if (c.removal == Removal::UnplugAfterARescan)
        {
            client->ScanUnits();
            log.events.clear();
        }

        if (c.removal == Removal::Vanish)
            client->WriteBlock (transferBuffer, 4096, 0x2000);   // the third block
        else
        {
            ASSERT_EQ (daemon.Control (ControlCommand::Unplug, c.removal == Removal::UnplugAnother ? "b" : "a"), "");
        }
        CapturedDebugLog debugLog;   // the handlers run only when the sources are pumped
        const bool delivered = PumpUntil ([&] { return log.Count (ClientEvent::ScanFinished) > 0; });
        PumpReadySources();
        const std::string logged = debugLog.Text();
        ASSERT_TRUE (delivered);

        EXPECT_EQ (logged, c.logged);
        EXPECT_EQ (log.events, c.events);
        EXPECT_EQ (UidsOf (*client), c.listed);
        const bool stillConnected = c.removal == Removal::UnplugAnother;
        EXPECT_STREQ (client->GetMessage(), stillConnected ? "VRX-a" : "no driver present.");
        bool ready = ! stillConnected;
        EXPECT_EQ (client->IsReadyForData (ready), stillConnected ? ClientStatus::Ok : ClientStatus::NotConnected);
        EXPECT_EQ (ready, stillConnected);
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        EXPECT_EQ (client->GetTransferBuffer (buffer, size), stillConnected ? ClientStatus::Ok : ClientStatus::NotConnected);
        client.reset();
    }
}

// Units opened side by side, each with a connection of its own: both are
// open at once beside the client's own connected unit, each answers with its
// own message and versions, a scan lists each through its own connection (as
// ours, never as in use), and removing one closes that one alone, with no
// Disconnected event: that is the client's one connected unit's. Let go, a
// unit is free for other applications.
TEST_F (Notified, UnitsOpenedSideBySideKeepTheirOwnConnections)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000100),
                               Unit ("c", 0xA008, 1, 0x01000008) });
    StartClient();
    Connect (*client, "VRX-c");
    auto a = client->OpenUnit (FindUnit (*client, "VRX-a")->service);
    auto b = client->OpenUnit (FindUnit (*client, "VRX-b")->service);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    ASSERT_EQ (a->OpenResult(), ClientStatus::Ok);
    ASSERT_EQ (b->OpenResult(), ClientStatus::Ok);
    EXPECT_TRUE (a->IsOpen() && b->IsOpen());
    EXPECT_STREQ (a->GetMessage(), "VRX-a");
    EXPECT_STREQ (b->GetMessage(), "VRX-b");
    EXPECT_STREQ (client->GetMessage(), "VRX-c");
    uint32_t firmware = 0, secondary = 0;
    ASSERT_EQ (b->ReadVersions (firmware, secondary), ClientStatus::Ok);
    EXPECT_EQ (firmware, 0x02000100u);
    EXPECT_EQ (b->GetDeviceId(), 0xA116);
    ASSERT_EQ (a->ReadVersions (firmware, secondary), ClientStatus::Ok);
    EXPECT_EQ (firmware, 0x01000007u);
    uint8_t* bufferA = nullptr;
    uint8_t* bufferB = nullptr;
    uint32_t size = 0;
    ASSERT_EQ (a->GetTransferBuffer (bufferA, size), ClientStatus::Ok);
    ASSERT_EQ (b->GetTransferBuffer (bufferB, size), ClientStatus::Ok);
    EXPECT_NE (bufferA, bufferB);

    // A second open of a unit held side by side is another application's.
    auto again = client->OpenUnit (FindUnit (*client, "VRX-a")->service);
    EXPECT_EQ (again->OpenResult(), ClientStatus::InUse);
    EXPECT_FALSE (again->IsOpen());

    client->ScanUnits();
    for (const char* uid : { "VRX-a", "VRX-b", "VRX-c" })
    {
        ASSERT_NE (FindUnit (*client, uid), nullptr) << uid;
        EXPECT_EQ (FindUnit (*client, uid)->status, ClientStatus::Ok) << uid << " is read through our own connection";
    }

    log.events.clear();
    ASSERT_EQ (daemon.Control (ControlCommand::Unplug, "a"), "");
    ASSERT_TRUE (PumpUntil ([&] { return log.Count (ClientEvent::ScanFinished) > 0; }));
    PumpReadySources();
    EXPECT_FALSE (a->IsOpen());
    EXPECT_TRUE (b->IsOpen());
    EXPECT_EQ (log.events, std::vector<ClientEvent> { ClientEvent::ScanFinished });
    bool ready = true;
    EXPECT_NE (a->IsReadyForData (ready), ClientStatus::Ok);
    EXPECT_FALSE (ready);
    EXPECT_STREQ (client->GetMessage(), "VRX-c");

    b->Release();
    EXPECT_FALSE (b->IsOpen());
    EXPECT_EQ (daemon.Listing ("b")["heldBy"].toString(), "");
    // One that outlives its client is safe to let go.
    auto late = client->OpenUnit (FindUnit (*client, "VRX-b")->service);
    ASSERT_TRUE (late->IsOpen());
    client.reset();
    late.reset();
    EXPECT_EQ (daemon.Listing ("b")["heldBy"].toString(), "");
}

// The terminated service is compared with the connected one, whatever the
// driver's class is called: the connected unit is let go, then rescanned.
TEST_F (Notified, TheConnectedServiceIsRecognisedWhateverItsDriversClass)
{
    UnitWire::ServiceRecord service;
    service.serviceId = 7;
    service.parentId = 8;
    service.name = "VRX_Driver";
    service.className = "VRX_Driver_v2";
    service.deviceUid = "VRX-other";
    service.deviceId = std::vector<uint8_t> { 0x08, 0xA0 };
    ScriptedDriver driver (service);
    StartClient();
    Connect (*client, "VRX-other");
    ASSERT_STREQ (client->GetMessage(), "VRX-other");

    CapturedDebugLog debugLog;
    driver.RemoveService();
    const bool delivered = PumpUntil ([&] { return log.events.size() >= 2; });
    PumpReadySources();
    EXPECT_EQ (debugLog.Text(), CapturedDebugLog::disconnectLine);
    ASSERT_TRUE (delivered);
    EXPECT_EQ (log.events, (std::vector<ClientEvent> { ClientEvent::Disconnected, ClientEvent::ScanFinished }));
    EXPECT_TRUE (client->unitList.empty());
    EXPECT_STREQ (client->GetMessage(), "no driver present.");
}
}
