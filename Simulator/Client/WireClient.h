#pragma once

#include "Wire/UnitWire.h"

#include <deque>
#include <string>
#include <vector>

// A plain client of the daemon: one Unix socket, frames in and out, every wait
// bounded, connect and send included; only our own daemon is trusted
// (DaemonConnection.h). Used by `ctl` and by tests, which can also drive it step by step
// (Send, then TryReceive) while running the server in the same thread.
class WireClient final
{
public:
    WireClient() = default;
    ~WireClient();

    WireClient (const WireClient&) = delete;
    WireClient& operator= (const WireClient&) = delete;

    // Returns an error text, empty on success. `timeoutMs` also bounds every
    // later send.
    std::string Connect (const std::string& path, int timeoutMs = 5000);

    // Sends a request with the next sequence number, which it returns (0 on failure).
    uint32_t Send (const UnitWire::Body& request);
    bool SendBytes (const std::vector<uint8_t>& bytes);

    // Sends a request and waits up to `timeoutMs` for its reply; events that
    // come in between are kept in `events`. The daemon's refusal of the whole
    // connection (an ErrorReply of sequence 0, as to another user's client or
    // one too many) comes back as the reply.
    std::string Call (const UnitWire::Body& request, UnitWire::Message& reply, int timeoutMs);

    // The next message, waiting up to `timeoutMs` (0: only what has arrived).
    // Returns false on a timeout, a closed connection or a malformed frame.
    bool TryReceive (UnitWire::Message& message, int timeoutMs = 0);

    bool IsClosed() const { return closed; }
    void Disconnect();

    std::deque<UnitWire::Message> events;

private:
    bool ReadSome (int timeoutMs);

    int socket = -1;
    bool closed = false;
    int sendTimeoutMs = 5000;
    std::vector<uint8_t> input;
    uint32_t nextSequence = 1;
};
