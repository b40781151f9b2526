/*
 * Exchanges framed messages with the daemon over one socket. Send numbers and encodes a request,
 * ReadSome appends received bytes to a buffer, and TryReceive cuts whole messages from it. Call
 * joins these and matches a reply to its request by sequence number. Bytes already buffered can
 * still be decoded after the connection has closed.
 */
#include "Client/WireClient.h"

#include "Client/DaemonConnection.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

WireClient::~WireClient()
{
    Disconnect();
}

// Leaves the input buffer alone, so messages that arrived earlier can still be taken out; Connect
// is what empties it.
void WireClient::Disconnect()
{
    if (socket >= 0)
        close (socket);
    socket = -1;
    closed = true;
}

std::string WireClient::Connect (const std::string& path, int timeoutMs)
{
    Disconnect();
    input.clear();
    sendTimeoutMs = timeoutMs;
    std::string error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    if (DaemonConnection::Connect (path, deadline, socket, error) != DaemonConnection::Outcome::Done)
        return error;
    // Disconnect above set this flag, so after a failed connect the client counts as closed.
    closed = false;
    return {};
}

uint32_t WireClient::Send (const UnitWire::Body& request)
{
    UnitWire::Message message;
    message.sequence = nextSequence++;
    // 0 is kept free when the counter wraps: it means failure to callers of Send, and marks the
    // daemon's refusal in Call.
    if (nextSequence == 0)
        nextSequence = 1;
    message.body = request;
    std::vector<uint8_t> frame;
    if (! UnitWire::Encode (message, frame) || ! SendBytes (frame))
        return 0;
    return message.sequence;
}

bool WireClient::SendBytes (const std::vector<uint8_t>& bytes)
{
    if (closed)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (sendTimeoutMs);
    if (DaemonConnection::SendAll (socket, bytes.data(), bytes.size(), deadline) != DaemonConnection::Outcome::Done)
    {
        // Half a frame cannot be taken back: the stream is over. What the
        // daemon said before it closed stays readable.
        ReadSome (0);
        // Ends the stream but keeps the descriptor, which Disconnect closes later.
        shutdown (socket, SHUT_RDWR);
        closed = true;
        return false;
    }
    return true;
}

std::string WireClient::Call (const UnitWire::Body& request, UnitWire::Message& reply, int timeoutMs)
{
    const uint32_t sequence = Send (request);
    if (sequence == 0)
    {
        // A daemon that refused us says why before it closes.
        UnitWire::Message message;
        // With no time-out given, this takes what is buffered or has already arrived and does not
        // wait for more.
        while (TryReceive (message))
            if (message.sequence == 0 && std::holds_alternative<UnitWire::ErrorReply> (message.body))
            {
                reply = std::move (message);
                return {};
            }
        return "the daemon has closed the connection";
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        UnitWire::Message message;
        if (! TryReceive (message, int (std::max<int64_t> (left.count(), 0))))
            return closed ? "the daemon has closed the connection" : "no reply from the daemon in time";
        const bool refusal = message.sequence == 0 && std::holds_alternative<UnitWire::ErrorReply> (message.body);
        // A reply with another number, such as a late one to a call that had timed out, is
        // dropped, and the wait goes on until the same deadline.
        if (message.sequence == sequence || refusal)
        {
            reply = std::move (message);
            return {};
        }
        if (std::holds_alternative<UnitWire::ServiceEvent> (message.body))
            events.push_back (std::move (message));
    }
}

bool WireClient::TryReceive (UnitWire::Message& message, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // Decoding comes before reading, since one read may have brought several messages. Only
        // the bytes used are removed, so the next message stays for the next call.
        const UnitWire::DecodeResult decoded = UnitWire::Decode (input.data(), input.size(), message);
        if (decoded.status == UnitWire::DecodeStatus::Complete)
        {
            input.erase (input.begin(), input.begin() + ptrdiff_t (decoded.consumed));
            return true;
        }
        if (decoded.status != UnitWire::DecodeStatus::NeedMore)
        {
            // After a malformed frame there is no telling where the next one starts, so the
            // connection is given up.
            Disconnect();
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (closed || ! ReadSome (int (std::max<int64_t> (left.count(), 0))))
            return false;
    }
}

bool WireClient::ReadSome (int timeoutMs)
{
    pollfd fd { socket, POLLIN, 0 };
    int ready = 0;
    do
        ready = poll (&fd, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // A time-out or a poll error returns false without marking the connection closed.
    if (ready <= 0)
        return false;

    uint8_t buffer[16384];
    // Takes at most 16384 bytes; a longer frame is put together over several rounds of TryReceive.
    const ssize_t n = recv (socket, buffer, sizeof buffer, 0);
    if (n <= 0)
    {
        // 0 bytes means the daemon closed its end. EAGAIN and EINTR only mean nothing was read
        // this time.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            closed = true;
        return false;
    }
    input.insert (input.end(), buffer, buffer + n);
    return true;
}
