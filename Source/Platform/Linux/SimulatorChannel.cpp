#include "Platform/Linux/SimulatorChannel.h"

#include "Platform/CallDeadline.h"
#include "Platform/SimulatorSettings.h"

#include "Client/DaemonConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr long long cancelCheckMs = 20;
}

SimulatorChannel::~SimulatorChannel()
{
    Close();
}

kern_return_t SimulatorChannel::Connect()
{
    Close();
    const auto deadline = SimulatorSettings::ReplyDeadline();
    std::string error;
    int s = -1;
    switch (DaemonConnection::Connect (SimulatorSettings::SocketPath(), deadline, s, error))
    {
        case DaemonConnection::Outcome::Done: break;
        case DaemonConnection::Outcome::TimedOut: return kIOReturnNotResponding;
        // A daemon we do not trust is no daemon at all.
        case DaemonConnection::Outcome::NoDaemon:
        case DaemonConnection::Outcome::Untrusted:
        case DaemonConnection::Outcome::Closed: return kIOReturnNoDevice;
    }
    socket = s;
    owner = getpid();
    return kIOReturnSuccess;
}

void SimulatorChannel::Close()
{
    Hangup();
    input.clear();
    inputStart = 0;
    events.clear();
}

// Closes the socket but keeps what was received before, still to be read.
void SimulatorChannel::Hangup()
{
    if (socket >= 0)
        close (socket);
    socket = -1;
}

bool SimulatorChannel::OwnedByThisProcess() const
{
    return owner == getpid();
}

uint32_t SimulatorChannel::Send (const UnitWire::Body& request)
{
    sendFailure = kIOReturnNoDevice;
    if (socket < 0)
        return 0;
    UnitWire::Message message;
    message.sequence = nextSequence++;
    if (nextSequence == 0)
        nextSequence = 1;
    message.body = request;
    frame.clear();
    if (! UnitWire::Encode (message, frame))
    {
        sendFailure = kIOReturnBadArgument;
        return 0;
    }

    const auto deadline = SimulatorSettings::ReplyDeadline();
    switch (DaemonConnection::SendAll (socket, frame.data(), frame.size(), deadline))
    {
        case DaemonConnection::Outcome::Done: break;
        case DaemonConnection::Outcome::Closed: sendFailure = HangupReason(); return 0;
        default:
            // A daemon that reads nothing (stopped, say): the frame may be cut
            // off, so the connection cannot be used again.
            Close();
            sendFailure = kIOReturnNotResponding;
            return 0;
    }
    return message.sequence;
}

kern_return_t SimulatorChannel::Call (const UnitWire::Body& request, UnitWire::Message& reply)
{
    const uint32_t sequence = Send (request);
    if (sequence == 0)
        return SendFailure();
    return Wait (sequence, reply);
}

kern_return_t SimulatorChannel::Wait (uint32_t sequence, UnitWire::Message& reply)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = SimulatorSettings::ReplyDeadline();
    bool spun = false;
    for (;;)
    {
        UnitWire::Message message;
        bool broken = false;
        while (TakeMessage (message, broken))
        {
            if (message.sequence == sequence)
            {
                reply = std::move (message);
                return kIOReturnSuccess;
            }
            if (std::holds_alternative<UnitWire::ServiceEvent> (message.body))
                events.push_back (std::move (message));
            else if (const auto* error = std::get_if<UnitWire::ErrorReply> (&message.body); error && message.sequence == 0)
            {
                // A refusal of the whole connection; the daemon hangs up next.
                Close();
                return kern_return_t (error->result);
            }
            // Otherwise a late reply to a request whose caller gave up.
        }
        if (broken)
            return kIOReturnNoDevice;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left < 0)
            return TimedOut();
        if (ScopedCallCancel::Requested())
        {
            // The reply may still come: the connection is dropped, as for a
            // call past its deadline.
            Close();
            return kIOReturnAborted;
        }
        if (! spun)
        {
            spun = true;
            if (SpinForBytes())
                continue;
        }
        // A call that may be given up looks at its cancel flag this often.
        const auto slice = ScopedCallCancel::Watched() ? std::min<long long> (left, cancelCheckMs) : left;
        if (! Receive (int (slice)))
        {
            if (! IsOpen())
                return kIOReturnNoDevice;
            if (Clock::now() >= deadline)
                return TimedOut();
        }
    }
}

// The reply may still come, and a later call would take it for its own: the
// connection is dropped rather than reused.
kern_return_t SimulatorChannel::TimedOut()
{
    Close();
    return kIOReturnNotResponding;
}

bool SimulatorChannel::ReadAvailable (std::vector<UnitWire::Message>& messages)
{
    while (IsOpen() && Receive (0))
    {
    }
    UnitWire::Message message;
    bool broken = false;
    while (TakeMessage (message, broken))
        messages.push_back (std::move (message));
    return IsOpen() && ! broken;
}

// Decodes the next whole frame from what has been received.
bool SimulatorChannel::TakeMessage (UnitWire::Message& message, bool& broken)
{
    if (inputStart == input.size())
        return false;
    message = {};
    const UnitWire::DecodeResult decoded = UnitWire::Decode (input.data() + inputStart, input.size() - inputStart, message);
    if (decoded.status == UnitWire::DecodeStatus::NeedMore)
        return false;
    if (decoded.status != UnitWire::DecodeStatus::Complete)
    {
        // Nothing a daemon sends should fail to decode: stop trusting the stream.
        Close();
        broken = true;
        return false;
    }
    inputStart += decoded.consumed;
    if (inputStart == input.size())
    {
        input.clear();
        inputStart = 0;
    }
    return true;
}

// The daemon closed the socket under a send: a refusal it sent first says
// why (a peer of another user), otherwise it is gone.
kern_return_t SimulatorChannel::HangupReason()
{
    while (Receive (0))
    {
    }
    Hangup();
    UnitWire::Message message;
    bool broken = false;
    while (TakeMessage (message, broken))
        if (const auto* error = std::get_if<UnitWire::ErrorReply> (&message.body); error && message.sequence == 0)
            return kern_return_t (error->result);
    return kIOReturnNoDevice;
}

// Most replies come within microseconds: looking for them for a moment
// before sleeping in poll() spares the wake-up of an idle processor, which
// costs more than the whole exchange.
bool SimulatorChannel::SpinForBytes()
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds (30);
    uint8_t buffer[16384];
    do
    {
        const ssize_t n = recv (socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
        {
            input.insert (input.end(), buffer, buffer + n);
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;   // Receive sees the hang-up
    } while (Clock::now() < until);
    return false;
}

// Waits up to `timeoutMs` for bytes and appends them; false when none came.
// Closes the socket when the daemon has closed its end.
bool SimulatorChannel::Receive (int timeoutMs)
{
    if (socket < 0)
        return false;
    pollfd fd { socket, POLLIN, 0 };
    int ready = 0;
    do
        ready = poll (&fd, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;

    uint8_t buffer[16384];
    const ssize_t n = recv (socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    {
        Hangup();
        return false;
    }
    if (n < 0)
        return false;
    input.insert (input.end(), buffer, buffer + n);
    return true;
}
