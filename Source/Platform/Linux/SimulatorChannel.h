#pragma once

#include "Platform/Linux/IOKitCalls.h"

#include "Wire/UnitWire.h"

#include <cstdint>
#include <deque>
#include <sys/types.h>
#include <vector>

// One stream socket to the unit simulator daemon: frames out, frames in, and a
// request/reply call whose wait is bounded by the reply timeout. Failures come
// back as IOKit return codes. Replies to requests whose caller stopped waiting
// are skipped by their sequence number; pushed service events are kept.
class SimulatorChannel final
{
public:
    SimulatorChannel() = default;
    ~SimulatorChannel();

    SimulatorChannel (const SimulatorChannel&) = delete;
    SimulatorChannel& operator= (const SimulatorChannel&) = delete;

    // Connects to the daemon's socket, waiting at most the reply timeout (a
    // stopped daemon's listen backlog fills up). kIOReturnNoDevice when no
    // daemon listens there or it is not ours (DaemonConnection.h),
    // kIOReturnNotResponding when it takes no connection in time.
    kern_return_t Connect();
    void Close();

    bool IsOpen() const { return socket >= 0; }
    int Descriptor() const { return socket; }

    // True when this process opened the socket (not a parent before a fork).
    bool OwnedByThisProcess() const;

    // Sends one request, waiting at most the reply timeout for room in the
    // socket; returns its sequence number, or 0 with the reason in
    // SendFailure: kIOReturnNoDevice (the daemon has gone; the socket is then
    // closed), kIOReturnNotResponding (it read nothing in time; the socket is
    // closed), kIOReturnBadArgument (too large to send), or the daemon's
    // refusal of this connection.
    uint32_t Send (const UnitWire::Body& request);
    kern_return_t SendFailure() const { return sendFailure; }

    // Sends `request` and waits for its reply. kIOReturnNotResponding when none
    // comes in time (the socket is closed), kIOReturnNoDevice when the daemon
    // closes the socket, the error of a refusal (ErrorReply to the whole
    // connection). Events that come first are kept in `events`.
    kern_return_t Call (const UnitWire::Body& request, UnitWire::Message& reply);

    // The waiting half of Call, for a request already sent.
    kern_return_t Wait (uint32_t sequence, UnitWire::Message& reply);

    // What has arrived, without waiting. False once the daemon closed the
    // socket or sent something undecodable (the socket is then closed).
    bool ReadAvailable (std::vector<UnitWire::Message>& messages);

    // Service events received while a call waited for its reply.
    std::deque<UnitWire::Message> events;

private:
    bool TakeMessage (UnitWire::Message& message, bool& broken);
    bool Receive (int timeoutMs);
    bool SpinForBytes();
    kern_return_t HangupReason();
    kern_return_t TimedOut();
    void Hangup();

    int socket = -1;
    pid_t owner = 0;
    uint32_t nextSequence = 1;
    kern_return_t sendFailure = kIOReturnSuccess;
    std::vector<uint8_t> input;
    size_t inputStart = 0;
    std::vector<uint8_t> frame;   // reused for every request
};

// The reply's body as `Reply`, or the return code that stands in for it: the
// result of an ErrorReply, kIOReturnIPCError for anything else.
template <typename Reply>
kern_return_t ReplyAs (const UnitWire::Message& message, const Reply*& reply)
{
    reply = std::get_if<Reply> (&message.body);
    if (reply != nullptr)
        return kIOReturnSuccess;
    if (const auto* error = std::get_if<UnitWire::ErrorReply> (&message.body))
        return kern_return_t (error->result);
    return kIOReturnIPCError;
}
