#pragma once

#include "Bus/UnitBus.h"
#include "Unit/SimClock.h"
#include "Wire/UnitWire.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The daemon's socket side: one thread, one poll() loop. It accepts clients on
// a Unix stream socket (own user and root only), decodes their frames, answers
// each request through the unit bus, pushes arrival and removal events to
// subscribers, and holds back the replies of units with the slow-replies fault
// without holding up anyone else. Input and output are bounded per client; a
// client that sends an unusable frame gets an error and is dropped, one that
// closes its socket releases its units at once. A client that holds nothing
// (no subscription, no open unit, no reply due) and sends no whole frame for
// `idleTimeout`, or that leaves a frame half sent that long, is dropped. A
// client beyond `maxClients`, or one that arrives while the process is out of
// file descriptors (a spare one is kept for this), is told so and closed.
class UnitServer final : private UnitBus::Listener
{
public:
    using ControlHandler = std::function<UnitWire::ControlReply (const UnitWire::Control&)>;
    using PeerPolicy = std::function<bool (uid_t)>;
    using Log = std::function<void (const std::string&)>;

    static constexpr size_t maxClients = 64;
    static constexpr size_t maxPendingOutput = 1024 * 1024;   // a subscriber that reads nothing is dropped
    static constexpr std::chrono::seconds idleTimeout { 30 };
    static constexpr std::chrono::milliseconds acceptBackoff { 100 };   // when even the spare descriptor is gone

    UnitServer (UnitBus& bus, const SimClock& clock, ControlHandler controlHandler, Log log = {});
    ~UnitServer() override;

    UnitServer (const UnitServer&) = delete;
    UnitServer& operator= (const UnitServer&) = delete;

    // Binds and listens at `path` (socket mode 0600). A stale socket file is
    // replaced; a live daemon at the same path is an error. Returns an error
    // text, empty on success.
    std::string Listen (const std::string& path);

    // Who may connect; by default the own user and root.
    void SetPeerPolicy (PeerPolicy policy) { peerPolicy = std::move (policy); }

    // One round: waits up to `maxWaitMs` (less when a held-back reply falls due)
    // for activity, then accepts, reads, answers and writes.
    void RunOnce (int maxWaitMs);

    size_t ClientCount() const { return clients.size(); }

private:
    struct Client;

    void ServiceArrived (const UnitWire::ServiceRecord& service) override;
    void ServiceRemoved (const UnitWire::ServiceRecord& service) override;

    void Accept();
    void Refuse (int socket, uint32_t result, const std::string& why);
    void DropIdleClients();
    void Read (Client& client);
    void ProcessInput (Client& client);
    UnitWire::Body Answer (Client& client, const UnitWire::Message& request, uint32_t& delayMs);
    void Queue (Client& client, const UnitWire::Message& message);
    void Flush (Client& client);
    void Broadcast (UnitWire::ServiceEventKind kind, const UnitWire::ServiceRecord& service);
    void DropClosedClients();
    int PollTimeout (int maxWaitMs) const;

    UnitBus& bus;
    const SimClock& clock;
    ControlHandler controlHandler;
    Log log;
    PeerPolicy peerPolicy;
    int listenSocket = -1;
    int spareDescriptor = -1;
    SimClock::Duration acceptPausedUntil { 0 };
    std::string boundPath;
    std::vector<std::unique_ptr<Client>> clients;
    uint64_t nextClientId = 1;
};
