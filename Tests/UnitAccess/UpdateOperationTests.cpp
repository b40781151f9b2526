// The operations on the connected unit against the simulator: what they do
// without a unit, the versions and the status register they select, the
// erase, the transfer buffer, the readiness poll and the finalise step.

#include "ClientTestSupport.h"

#include "Firmware/EmbeddedImages.h"
#include "Firmware/HexImage.h"

#include <functional>
#include <memory>

#include <zlib.h>

namespace
{
using namespace ClientTest;

// A client that has scanned the simulator's units and reports to `log`.
class ConnectedClient : public testing::Test
{
protected:
    void StartClient (std::chrono::milliseconds pollWait = shortPollWait, VRX_UpdateClientInterface::Sleeper sleeper = {},
                      VRX_UpdateClientInterface::TimeSource clock = {})
    {
        client = std::make_unique<VRX_UpdateClientInterface> (pollWait, std::move (sleeper), std::move (clock));
        ASSERT_EQ (client->Initialize (&log, EventLog::Record), ClientStatus::Ok);
    }

    // Connects the unit, gets the transfer buffer and reads the versions, as an update starts.
    void StartUpdateOf (const std::string& uid)
    {
        Connect (*client, uid);
        ASSERT_EQ (client->GetTransferBuffer (buffer, bufferSize), ClientStatus::Ok);
        uint32_t firmware = 0, secondary = 0;
        ASSERT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::Ok);
    }

    void EraseAndBeginProgramming()
    {
        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        bool erased = false;
        ASSERT_EQ (client->CheckErase (erased), ClientStatus::Ok);
        ASSERT_TRUE (erased);
        ASSERT_EQ (client->BeginProgramming(), ClientStatus::Ok);
    }

    // Sends the whole image block by block, as the update engine does.
    void Program (const char* image)
    {
        const auto hex = HexImage::LoadText (image);
        ASSERT_TRUE (hex->IsValid());
        for (;;)
        {
            uint32_t start = 0;
            const uint32_t length = hex->ReadChunk (buffer, bufferSize, start);
            if (length == 0)
                break;
            bool ready = false;
            ASSERT_EQ (client->IsReadyForData (ready), ClientStatus::Ok);
            ASSERT_TRUE (ready);
            ASSERT_EQ (client->WriteBlock (buffer, length, start), ClientStatus::Ok);
        }
        ASSERT_TRUE (hex->AtEnd());
    }

    EventLog log;
    std::unique_ptr<VRX_UpdateClientInterface> client;
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
};

using NotConnected = ConnectedClient;

// Before any ConnectUnit, and after one that failed, every operation on the
// unit sends nothing.
TEST_F (NotConnected, OperationsSendNothingAndSayWhatTheyCould)
{
    for (const bool afterAFailedConnect : { false, true })
    {
        SCOPED_TRACE (afterAFailedConnect ? "after a failed connect" : "never connected");
        SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
        StartClient();
        const char* message = "";
        if (afterAFailedConnect)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::Hold, "a"), "");
            Connect (*client, "VRX-a");
            ASSERT_EQ (daemon.Control (ControlCommand::Release, "a"), "");
            message = "hardware is in use";
        }

        uint8_t* handedOut = nullptr;
        uint32_t size = 0;
        uint32_t firmware = 0xDEAD, secondary = 0xBEEF;
        bool erased = true;
        bool ready = true;
        bool finished = true;
        EXPECT_EQ (client->GetTransferBuffer (handedOut, size), ClientStatus::NotConnected);
        EXPECT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::NotConnected);
        EXPECT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        EXPECT_EQ (client->CheckErase (erased), ClientStatus::Ok);
        EXPECT_EQ (client->BeginProgramming(), ClientStatus::Ok);
        EXPECT_EQ (client->WriteBlock (nullptr, 16, 0), ClientStatus::Ok);
        EXPECT_EQ (client->IsReadyForData (ready), ClientStatus::NotConnected);
        EXPECT_EQ (client->FinalizeUpdate(), ClientStatus::Ok);
        EXPECT_EQ (client->StartFinalize(), ClientStatus::NotConnected);
        EXPECT_EQ (client->CheckFinalize (finished, false), ClientStatus::NotConnected);
        client->EndUpdate();
        client->ReleaseUnit();

        EXPECT_EQ (handedOut, nullptr);
        EXPECT_EQ (firmware, 0xDEADu);
        EXPECT_EQ (secondary, 0xBEEFu);
        EXPECT_TRUE (erased);
        EXPECT_FALSE (ready) << "nothing is ready to take a block";
        EXPECT_FALSE (finished);
        EXPECT_STREQ (client->GetMessage(), message);

        // The unit never heard of any of it.
        EXPECT_EQ (UpdateModeBits ("VRX-a"), notUnderWay);
        EXPECT_EQ (daemon.Listing ("a")["state"].toString(), "idle");
        client.reset();
    }
}

// ReadVersions on one unit after another: each selects its own status
// register, which the erase check then reads.
TEST_F (ConnectedClient, VersionsSelectTheStatusRegisterOfEachUnit)
{
    struct Case
    {
        const char* key;
        uint16_t deviceId;
        uint16_t revision;
        uint32_t firmware;
    };
    const Case cases[] = {
        { "old", 0xA008, 1, 0x01000007 },     // status at 0x100
        { "newer", 0xA016, 2, 0x01000008 },   // back to 0x700
        { "current", 0xA116, 0x1234, 0x02000103 },
        { "old-again", 0xA108, 1, 0x01000001 },
    };
    std::vector<UnitDescription> units;
    for (const Case& c : cases)
        units.push_back (Unit (c.key, c.deviceId, c.revision, c.firmware));
    SimulatorHarness daemon (units);
    StartClient();

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.key);
        Connect (*client, std::string ("VRX-") + c.key);
        uint32_t firmware = 0, secondary = 0;
        ASSERT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::Ok);
        EXPECT_EQ (firmware, c.firmware);
        EXPECT_EQ (secondary, 0x00050006u);
        EXPECT_EQ (client->GetDeviceId(), c.deviceId);
        EXPECT_EQ (client->GetHardwareRevision(), c.revision);
        EXPECT_EQ (client->GetHardwareSubRevision(), 3);

        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        bool erased = false;
        EXPECT_EQ (client->CheckErase (erased), ClientStatus::Ok);
        EXPECT_TRUE (erased);
        client->EndUpdate();
    }
}

TEST_F (ConnectedClient, AFailedVersionReadIsReportedWithItsCode)
{
    struct Case
    {
        const char* name;
        uint32_t failingRegister;
        ClientStatus status;
        uint32_t firmware;      // handed out
        uint32_t secondary;     // handed out; 0xBEEF: left as the caller set it
        uint16_t revision;      // stored
    };
    const Case cases[] = {
        { "firmware", 0x000, ClientStatus::IoError, 0xDEAD, 0xBEEF, 0 },
        { "secondary", 0x004, ClientStatus::Ok, 0x02000100, 0xBEEF, 2 },
        { "hardwareInfo", 0x00C, ClientStatus::IoError, 0x02000100, 0x00050006, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorHarness daemon ({ Unit ("u", 0xA116, 2, 0x02000100) });
        ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u",
                                   "{\"failingReads\": [" + std::to_string (c.failingRegister) + "]}"), "");
        StartClient();
        Connect (*client, "VRX-u");
        uint32_t firmware = 0xDEAD, secondary = 0xBEEF;
        EXPECT_EQ (client->ReadVersions (firmware, secondary), c.status);
        EXPECT_EQ (firmware, c.firmware);
        EXPECT_EQ (secondary, c.secondary);
        EXPECT_EQ (client->GetHardwareRevision(), c.revision);
        EXPECT_STREQ (client->GetMessage(), "error: e00002ca");   // the driver's I/O error
        client.reset();
    }
}

TEST_F (ConnectedClient, TheEraseIsJudgedByTheStatusWord)
{
    struct Case
    {
        const char* name;
        const char* faults;          // set before the erase
        std::chrono::hours eraseTime;
        ClientStatus status;
        bool erased;                 // the caller sets false; stays false while the erase runs
        const char* message;
    };
    const Case cases[] = {
        { "Finished", nullptr, std::chrono::hours (0), ClientStatus::Ok, true, "VRX-u" },
        { "StillRunning", nullptr, std::chrono::hours (1), ClientStatus::Ok, false, "VRX-u" },
        { "Failed", R"({"eraseError": "0x00400000"})", std::chrono::hours (0), static_cast<ClientStatus> (0x00400000), false,
          "Erase Error: 00400000.\n" },
        { "StatusUnreadable", R"({"failingReads": [256]})", std::chrono::hours (0), ClientStatus::Ok, false, "VRX-u" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitDescription unit = Unit ("u", 0xA008, 1, 0x01000007);
        unit.timing.erase = c.eraseTime;
        SimulatorHarness daemon ({ unit });
        StartClient();
        StartUpdateOf ("VRX-u");
        if (c.faults != nullptr)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", c.faults), "");
        }

        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        bool erased = false;
        EXPECT_EQ (client->CheckErase (erased), c.status);
        EXPECT_EQ (erased, c.erased);
        EXPECT_STREQ (client->GetMessage(), c.message);
        client.reset();
        EXPECT_EQ (UpdateModeBits ("VRX-u"), underWay);   // set by BeginUpdate, whatever the erase did
    }
}

// A status read that fails because the unit has gone or stopped answering
// will not start working again: the erase ends as an error with the call's
// code, instead of counting as an erase still running for ever. A driver
// whose unit has gone may answer with any of these codes.
TEST_F (ConnectedClient, AnEraseOnAUnitThatIsGoneOrSilentEndsAsAnError)
{
    struct Case
    {
        const char* name;
        const char* goneAnswer;   // what the unplugged unit's connection answers; null: the simulator's own
        ControlCommand command;
        const char* argument;
        kern_return_t code;
    };
    const Case cases[] = {
        { "Unplugged", nullptr, ControlCommand::Unplug, "", kIOReturnNoDevice },
        { "NotAnswering", nullptr, ControlCommand::SetFaults, R"({"replyDelayMs": 60000})", kIOReturnNotResponding },
        { "UnpluggedNotAttached", "0xE00002D9", ControlCommand::Unplug, "", kIOReturnNotAttached },
        { "UnpluggedAborted", "0xE00002EB", ControlCommand::Unplug, "", kIOReturnAborted },
        { "UnpluggedOffline", "0xE00002D7", ControlCommand::Unplug, "", kIOReturnOffline },
        { "DriverPortGone", "0x10000003", ControlCommand::Unplug, "", MACH_SEND_INVALID_DEST },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitDescription unit = Unit ("u", 0xA008, 1, 0x01000007);
        unit.timing.erase = std::chrono::hours (1);
        SimulatorHarness daemon ({ unit });
        PlatformTest::ScopedReplyTimeout shortWait (std::chrono::milliseconds (20));
        StartClient();
        StartUpdateOf ("VRX-u");
        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        if (c.goneAnswer != nullptr)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", std::string (R"({"goneAnswer": ")") + c.goneAnswer + "\"}"), "");
        }
        ASSERT_EQ (daemon.Control (c.command, "u", c.argument), "");

        bool erased = true;
        EXPECT_EQ (uint32_t (client->CheckErase (erased)), uint32_t (c.code));
        EXPECT_FALSE (erased);
        char message[32];
        std::snprintf (message, sizeof message, "error: %08x", unsigned (c.code));
        EXPECT_STREQ (client->GetMessage(), message);
        client.reset();
    }
}

// Status reads that fail with a code that says nothing of the unit count as
// an erase still running, but only so many in a row: then the unit counts as
// lost, with the last code. A read that succeeds starts the count again.
TEST_F (ConnectedClient, FailedStatusReadsInARowCountAsALostUnit)
{
    constexpr int limit = VRX_UpdateClientInterface::lostAfterFailedReads;
    struct Case
    {
        const char* name;
        const char* faults;       // set once the erase has started
        bool unplug;              // then the unit goes
        kern_return_t code;
    };
    const Case cases[] = {
        { "StatusRegisterUnreadable", R"({"failingReads": ["0x100"]})", false, kIOReturnIOError },
        { "GoneWithAnUnknownCode", R"({"goneAnswer": "0xE00002BC"})", true, kIOReturnError },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitDescription unit = Unit ("u", 0xA008, 1, 0x01000007);   // its status is at 0x100
        unit.timing.erase = std::chrono::hours (1);
        SimulatorHarness daemon ({ unit });
        StartClient();
        StartUpdateOf ("VRX-u");
        ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
        bool erased = true;

        if (! c.unplug)
        {
            // Failures short of the limit, then a good read: the count starts again.
            ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", c.faults), "");
            for (int i = 1; i < limit; ++i)
                ASSERT_EQ (client->CheckErase (erased), ClientStatus::Ok) << "read " << i;
            ASSERT_EQ (daemon.Control (ControlCommand::ClearFaults, "u"), "");
            ASSERT_EQ (client->CheckErase (erased), ClientStatus::Ok);
        }
        ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", c.faults), "");
        if (c.unplug)
        {
            ASSERT_EQ (daemon.Control (ControlCommand::Unplug, "u"), "");
        }
        for (int i = 1; i < limit; ++i)
        {
            ASSERT_EQ (client->CheckErase (erased), ClientStatus::Ok) << "read " << i;
            EXPECT_FALSE (erased);
        }
        EXPECT_EQ (uint32_t (client->CheckErase (erased)), uint32_t (c.code));
        EXPECT_FALSE (erased);
        char message[32];
        std::snprintf (message, sizeof message, "error: %08x", unsigned (c.code));
        EXPECT_STREQ (client->GetMessage(), message);
        client.reset();
    }
}

TEST_F (ConnectedClient, AFactoryResetEndsAfterTheEraseWithTheModeRegistersCleared)
{
    SimulatorHarness daemon ({ Unit ("u", 0xA008, 1, 0x01000007) });
    StartClient();
    StartUpdateOf ("VRX-u");
    ASSERT_EQ (client->BeginUpdate(), ClientStatus::Ok);
    bool erased = false;
    ASSERT_EQ (client->CheckErase (erased), ClientStatus::Ok);
    ASSERT_TRUE (erased);
    client->EndUpdate();
    client.reset();
    EXPECT_EQ (UpdateModeBits ("VRX-u"), notUnderWay);
    EXPECT_EQ (daemon.Listing ("u")["firmwareAfterPowerCycle"].toString(), "0x01000007");
}

// Each GetTransferBuffer replaces the last; blocks always go out of the
// latest one, and never beyond its end.
TEST_F (ConnectedClient, BlocksAreSentFromTheLatestTransferBuffer)
{
    SimulatorHarness daemon ({ Unit ("u", 0xA008, 1, 0x01000007) });
    StartClient();
    Connect (*client, "VRX-u");
    uint32_t firmware = 0, secondary = 0;
    ASSERT_EQ (client->ReadVersions (firmware, secondary), ClientStatus::Ok);
    EraseAndBeginProgramming();

    ASSERT_EQ (client->WriteBlock (nullptr, 64, 0), ClientStatus::Ok);   // no buffer yet: nothing to send
    EXPECT_EQ (int (daemon.Listing ("u")["bytesReceived"]), 0);

    uint8_t* first = nullptr;
    uint8_t* latest = nullptr;
    uint32_t size = 0;
    ASSERT_EQ (client->GetTransferBuffer (first, size), ClientStatus::Ok);
    ASSERT_EQ (client->GetTransferBuffer (latest, size), ClientStatus::Ok);
    ASSERT_NE (latest, nullptr);
    EXPECT_EQ (size, 4096u);
    for (uint32_t i = 0; i < size; ++i)
        latest[i] = uint8_t (i * 7 + 1);

    ASSERT_EQ (client->WriteBlock (latest, 4096, 0), ClientStatus::Ok);
    ASSERT_EQ (client->WriteBlock (latest, 100, 0x1000), ClientStatus::Ok);
    ASSERT_EQ (client->WriteBlock (latest, 4097, 0x2000), ClientStatus::Ok);   // longer than the buffer: not sent

    // A block the unit refuses (it is not ready for one) is reported, and not kept.
    ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", R"({"neverReady": true})"), "");
    EXPECT_EQ (client->WriteBlock (latest, 4096, 0x3000), ClientStatus::IoError);

    uint32_t crc = uint32_t (crc32 (0, latest, 4096));
    crc = uint32_t (crc32 (crc, latest, 100));
    char expectedCrc[16];
    std::snprintf (expectedCrc, sizeof expectedCrc, "0x%08X", crc);
    const juce::var unit = daemon.Listing ("u");
    EXPECT_EQ (int (unit["bytesReceived"]), 4196);
    EXPECT_EQ (unit["storeCrc"].toString(), expectedCrc);
}

// Only a true "ready" reading lets a block go: a unit that has gone reads as
// not ready, and says so.
TEST_F (ConnectedClient, ReadinessComesFromTheUnitAndAFailedPollIsNotReady)
{
    struct Case
    {
        const char* name;
        ControlCommand command;
        const char* argument;
        ClientStatus status;
        bool ready;
    };
    const Case cases[] = {
        { "Ready", ControlCommand::ClearFaults, "", ClientStatus::Ok, true },
        { "Busy", ControlCommand::SetFaults, R"({"neverReady": true})", ClientStatus::Ok, false },
        { "UnitGone", ControlCommand::Unplug, "", ClientStatus::NotConnected, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorHarness daemon ({ Unit ("u", 0xA008, 1, 0x01000007) });
        StartClient();
        StartUpdateOf ("VRX-u");
        EraseAndBeginProgramming();
        ASSERT_EQ (daemon.Control (c.command, "u", c.argument), "");
        bool ready = ! c.ready;
        EXPECT_EQ (client->IsReadyForData (ready), c.status);
        EXPECT_EQ (ready, c.ready);
        client.reset();
    }
}

// FinalizeUpdate after a whole image: it polls the status until bit 17, and
// gives up with Timeout after five pauses, after 1,000 immediate re-reads in
// a row, or at once when the unit is gone.
TEST_F (ConnectedClient, FinalisingEndsWithSuccessOrTimeout)
{
    struct Case
    {
        const char* name;
        ControlCommand command;   // sent just before finalising
        const char* argument;
        ClientStatus status;
        const char* message;
        bool checkModes;
        std::array<bool, 3> modes;
    };
    const Case cases[] = {
        { "Succeeds", ControlCommand::ClearFaults, "", ClientStatus::Ok, "VRX-u", true, notUnderWay },
        { "NeverFinishes", ControlCommand::SetFaults, R"({"finaliseNeverFinishes": true})", ClientStatus::Timeout,
          "error (00000000)", true, underWay },
        { "FinishesWithoutSuccess", ControlCommand::SetFaults, R"({"finaliseFails": true})", ClientStatus::Timeout,
          "error (00020000)", true, underWay },
        { "StatusUnreadable", ControlCommand::SetFaults, R"({"failingReads": [256]})", ClientStatus::Timeout,
          "error (00000000)", true, underWay },
        { "UnitGone", ControlCommand::Unplug, "", ClientStatus::Timeout, "error (00000000)", false, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorHarness daemon ({ Unit ("u", 0xA008, 1, 0x01000007) });
        StartClient();
        StartUpdateOf ("VRX-u");
        EraseAndBeginProgramming();
        Program (firmwareA008);
        ASSERT_EQ (daemon.Control (c.command, "u", c.argument), "");

        EXPECT_EQ (client->FinalizeUpdate(), c.status);
        EXPECT_STREQ (client->GetMessage(), c.message);
        client.reset();
        if (c.checkModes)
        {
            EXPECT_EQ (UpdateModeBits ("VRX-u"), c.modes);
        }
    }
}

// The unit has five waits of ten seconds to finalise, but the status is read
// every 100 ms within them: a unit that takes a second is done after a second.
// The budget is time, not a count of pauses: when every status read takes
// 1.5 s as well, the 50 s are up after 31 pauses. The waits move the
// simulated clock, so nothing here sleeps.
TEST_F (ConnectedClient, FinalisingReturnsAsSoonAsTheUnitHasFinishedWithinTheSameBudget)
{
    using std::chrono::milliseconds;
    struct Case
    {
        const char* name;
        const char* faults;
        ClientStatus status;
        milliseconds waitedAtLeast;
        milliseconds waitedAtMost;
        milliseconds eachRead;     // what each status read costs on the clock
        int pausesToGiveUp;
    };
    const Case cases[] = {
        { "FinishesAfterASecond", "{}", ClientStatus::Ok, milliseconds (1000), milliseconds (1100), milliseconds (0), 0 },
        { "NeverFinishes", R"({"finaliseNeverFinishes": true})", ClientStatus::Timeout, milliseconds (50000),
          milliseconds (50000), milliseconds (0), 500 },
        { "NeverFinishesWithSlowReplies", R"({"finaliseNeverFinishes": true})", ClientStatus::Timeout, milliseconds (3100),
          milliseconds (3200), milliseconds (1500), 31 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitDescription description = Unit ("u", 0xA008, 1, 0x01000007);
        description.timing.finalise = std::chrono::seconds (1);
        SimulatorHarness daemon ({ description });
        ASSERT_EQ (daemon.Control (ControlCommand::SetFaults, "u", c.faults), "");
        milliseconds waited { 0 };
        int pauses = 0;
        const auto start = std::chrono::steady_clock::now();
        int reads = 0;
        StartClient (
            std::chrono::seconds (10),
            [&] (milliseconds pause) {
                EXPECT_EQ (pause, milliseconds (100));
                waited += pause;
                ++pauses;
                daemon.AdvanceClock (pause);
            },
            [&] { return start + waited + c.eachRead * reads++; });
        StartUpdateOf ("VRX-u");
        EraseAndBeginProgramming();
        Program (firmwareA008);

        EXPECT_EQ (client->FinalizeUpdate(), c.status);
        EXPECT_GE (waited, c.waitedAtLeast);
        EXPECT_LE (waited, c.waitedAtMost);
        if (c.status == ClientStatus::Timeout)
        {
            EXPECT_STREQ (client->GetMessage(), "error (00000000)");
            EXPECT_EQ (pauses, c.pausesToGiveUp);
        }
        client.reset();
    }
}
}
