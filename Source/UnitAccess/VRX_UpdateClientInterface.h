#pragma once

// The update client over the IOKit user client of the "VRX_Driver" service:
// one connection to one unit at a time, a scan that lists and probes every
// unit, and the arrival and removal notifications that rescan. Every call,
// the notification handlers included, runs on the thread whose run loop holds
// the notification sources (the unit worker's, in the app).

#include "UnitAccess/UpdateClientLibrary.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ProbeBoard;

class VRX_UpdateClientInterface final : public Halvo_VRX_UpdateClientLibrary
{
public:
    // How FinalizeUpdate waits between status reads; tests pass one that moves
    // a simulated clock instead of sleeping.
    using Sleeper = std::function<void (std::chrono::milliseconds)>;

    // What FinalizeUpdate measures its budget with; tests pass the clock
    // their sleeper moves.
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;

    // `finalizePollWait` is one of the five waits FinalizeUpdate allows the
    // unit while it finalises; the app keeps the default.
    explicit VRX_UpdateClientInterface (std::chrono::milliseconds finalizePollWait = std::chrono::seconds (10),
                                        Sleeper sleeper = {}, TimeSource clock = {});
    ~VRX_UpdateClientInterface() override;

    VRX_UpdateClientInterface (const VRX_UpdateClientInterface&) = delete;
    VRX_UpdateClientInterface& operator= (const VRX_UpdateClientInterface&) = delete;

    ClientStatus Initialize (void* context, ClientCallback callback) override;
    ClientStatus GetTransferBuffer (uint8_t*& buffer, uint32_t& size) override;
    ClientStatus BeginUpdate() override;
    ClientStatus CheckErase (bool& erased) override;
    ClientStatus BeginProgramming() override;
    ClientStatus FinalizeUpdate() override;
    ClientStatus WriteBlock (const uint8_t* buffer, uint32_t length, uint32_t startAddress) override;
    ClientStatus IsReadyForData (bool& ready) override;
    const char* GetMessage() override;
    ClientStatus ReadVersions (uint32_t& firmwareVersion, uint32_t& secondaryVersion) override;
    uint16_t GetDeviceId() override;
    uint16_t GetHardwareRevision() override;
    uint16_t GetHardwareSubRevision() override;
    void ScanUnits() override;
    void ConnectUnit (io_service_t service) override;
    ClientStatus ConnectResult() const override { return connectResult; }
    void EndUpdate() override;
    ClientStatus StartFinalize() override;
    ClientStatus CheckFinalize (bool& finished, bool giveUp) override;
    void ReleaseUnit() override;
    ClientStatus ReadConnectedUnit (UnitRecord& unit) override;
    std::unique_ptr<UnitConnection> OpenUnit (io_service_t service) override;

    // Arms the removal and arrival notifications on the current thread's run
    // loop; run once, after construction and before Initialize, whose scan is
    // the first (the set-up scans nothing).
    void SetUpNotifications();

    // The notification handlers, as IOKit calls them with the client as
    // reference value and the notification's iterator.
    static void OnUnitRemoved (void* client, io_iterator_t iterator);
    static void OnUnitArrived (void* client, io_iterator_t iterator);

    // Status reads that fail in a row before CheckErase takes the unit for
    // lost. A unit gone mid-call may answer with codes no list can foresee.
    static constexpr int lostAfterFailedReads = 20;

    // Immediate status re-reads FinalizeUpdate allows in a row before it gives up.
    static constexpr int maxImmediateFinalizeRereads = 1000;

    // FinalizeUpdate gives up once this many finalizePollWait have passed,
    // measured on the clock: slow replies use up the budget as waits do.
    static constexpr int finalizePolls = 5;

    // Within each wait the status is read this often, so that a unit that has
    // finished is seen at once rather than at the end of the wait.
    static constexpr std::chrono::milliseconds finalizeStatusInterval { 100 };

    // A scan ends by this deadline: units not named by then are listed as
    // not answering (NotConnected), units whose probe has not answered yet as
    // Waiting (it goes on in the background for a later scan). Tests shorten it.
    static constexpr std::chrono::milliseconds defaultScanDeadline { 2000 };
    void SetScanDeadline (std::chrono::milliseconds deadline) { scanDeadline = deadline; }

    // Each call of a probe in the background ends by this long after the
    // probe began, whatever the platform's own time-out.
    static constexpr std::chrono::seconds probeBound { 20 };

private:
    class OpenedUnit;
    // The clients of the units opened with OpenUnit, each connected to its
    // one unit; shared with them, so that one outliving this client is safe.
    using OpenedClients = std::vector<VRX_UpdateClientInterface*>;
    std::shared_ptr<OpenedClients> openedUnits = std::make_shared<OpenedClients>();
    // The connection through which a unit this client holds is read: its own
    // connected unit's or an opened unit's; 0 when it holds none of `service`.
    io_connect_t HeldConnection (io_service_t service) const;

    void Disconnect();
    void SendEvent (ClientEvent event);
    void SetMessage (const char* format, ...)
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;
    void ReleaseUnitList();
    ClientStatus TimeOutFinalize();

    enum class FinalizePoll { Finished, Pending, GiveUp };
    FinalizePoll PollFinalize();

    ClientCallback callback = nullptr;
    void* context = nullptr;
    std::unique_ptr<uint8_t[]> transferBuffer;
    io_service_t connectedService = 0;   // holds a reference while connected
    io_connect_t connection = 0;
    bool connected = false;
    ClientStatus connectResult = ClientStatus::NotConnected;   // of the last ConnectUnit
    char messageText[200] = {};
    io_iterator_t firstMatchIterator = 0;
    IONotificationPortRef firstMatchPort = nullptr;
    io_iterator_t terminateIterator = 0;
    IONotificationPortRef terminatePort = nullptr;
    uint32_t firmwareVersion = 0;
    uint32_t secondaryVersion = 0;
    uint32_t statusRegister;
    int failedStatusReads = 0;          // in a row, while the erase is polled
    uint64_t lastFinalizeStatus = 0;   // the last finalise status read, for the time-out message
    uint16_t deviceId = 0;
    uint16_t hardwareRevision = 0;
    uint16_t hardwareSubRevision = 0;
    mach_port_t mainPort = 0;
    io_iterator_t scanIterator = 0;

    const std::chrono::milliseconds finalizePollWait;
    std::chrono::steady_clock::duration skippedTime { 0 };   // waited by a sleeper that does not sleep
    const Sleeper sleep;
    const TimeSource now;

    std::chrono::milliseconds scanDeadline = defaultScanDeadline;
    std::unique_ptr<ProbeBoard> probes;   // last: its probes end before the rest goes
};
