/*
 * Serves the clients of a Unix socket from a single poll loop, with each request passing through
 * Read, ProcessInput, Answer, Queue and Flush. Listen must succeed before RunOnce is called, which
 * then does one round of work per call. A reply with a delay is parked on its client instead of
 * being queued, and RunOnce releases it once it is due. Methods that find a client finished merely
 * set its closed flag; DropClosedClients later releases its bus ownership, closes the socket and
 * erases it. The bus calls back into ServiceArrived and ServiceRemoved, which write to the same
 * output buffers as the replies.
 */
#include "Server/UnitServer.h"

#include "Server/PeerCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Result = UnitWire::Result;

// The state of one accepted connection. The server keeps it behind a unique_ptr, so a reference to
// a Client stays valid while the vector of clients grows.
struct UnitServer::Client
{
    // An answer whose work on the bus is already done and whose sending waits until the clock
    // reaches `due`.
    struct HeldReply
    {
        SimClock::Duration due;
        UnitWire::Message message;
    };

    // Closed by DropClosedClients or the server's destructor, not by the code that sets `closed`.
    int socket = -1;
    // The owner name given to the bus when opening units; ReleaseOwner with this id gives back
    // whatever the client still holds.
    UnitBus::OwnerId id = 0;
    std::vector<uint8_t> input;              // at most one frame
    std::vector<uint8_t> output;
    // Bytes at the front of `output` that the kernel has already taken. With 100 bytes queued and
    // 60 sent, the next send starts at offset 60; both are reset when everything is out.
    size_t outputSent = 0;
    bool subscribed = false;
    std::deque<HeldReply> held;              // slow replies; no request is read while one waits
    // Stops further reading, but lets the queued error text leave first; Flush then turns it into
    // `closed`.
    bool closeWhenFlushed = false;
    // A mark only: the entry stays in the vector, so loops over the clients are not disturbed.
    bool closed = false;
    SimClock::Duration lastFrameAt { 0 };               // connected, or its last whole frame
    std::optional<SimClock::Duration> partialSince;     // a frame begun and not finished
};

namespace
{
// The largest whole frame, length field included, and so the upper bound of a client's input
// buffer.
constexpr size_t maxFrameSize = UnitWire::lengthFieldSize + UnitWire::maxBodySize;

// Adds the flag to those already set. Accept calls accept4 until it fails, so a blocking listener
// would stall the whole loop once its queue was empty.
bool MakeNonBlocking (int socket)
{
    const int flags = fcntl (socket, F_GETFL, 0);
    return flags >= 0 && fcntl (socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

// False when the path is empty or does not fit with its terminating zero. On Linux sun_path has
// 108 bytes, so 107 characters is the longest path.
bool FillAddress (const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a daemon answers at `path`.
bool SomeoneListens (const sockaddr_un& address)
{
    // A socket file left by a process that has ended still exists, but connecting to it fails;
    // that is how a stale file is told from a live daemon.
    const int probe = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool answered = connect (probe, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0;
    close (probe);
    return answered;
}

// Wraps a body with the sequence number of the request it answers; 0 marks a message that answers
// no particular request.
UnitWire::Message Reply (uint32_t sequence, UnitWire::Body body)
{
    UnitWire::Message message;
    message.sequence = sequence;
    message.body = std::move (body);
    return message;
}
}

// Events from the bus can arrive as soon as the listener is set, before Listen is called; with no
// clients yet, Broadcast then does nothing.
UnitServer::UnitServer (UnitBus& b, const SimClock& c, ControlHandler handler, Log l)
    : bus (b), clock (c), controlHandler (std::move (handler)), log (std::move (l))
{
    const uid_t ownUid = getuid();
    peerPolicy = [ownUid] (uid_t peer) { return IsPeerAllowed (peer, ownUid); };
    bus.SetListener (this);
}

UnitServer::~UnitServer()
{
    // Detach first, so that releasing the owners below cannot call back into a server that is
    // being torn down.
    bus.SetListener (nullptr);
    for (auto& client : clients)
    {
        bus.ReleaseOwner (client->id);
        close (client->socket);
    }
    if (listenSocket >= 0)
    {
        // `boundPath` is set only after a successful Listen, so a server that failed to bind does
        // not remove a socket file that belongs to another daemon.
        close (listenSocket);
        unlink (boundPath.c_str());
    }
    if (spareDescriptor >= 0)
        close (spareDescriptor);
}

// Checks what is at the path, removes a stale socket, then binds and listens. The members are
// assigned only after each step has succeeded, so a failed call leaves the server without a
// listener.
std::string UnitServer::Listen (const std::string& path)
{
    sockaddr_un address;
    if (! FillAddress (path, address))
        return path + ": not a usable socket path (at most " + std::to_string (sizeof address.sun_path - 1) + " bytes)";

    struct stat info {};
    // lstat looks at the entry itself: a symbolic link is refused as not being a socket, even if
    // it points to one.
    if (lstat (path.c_str(), &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode))
            return path + ": exists and is not a socket";
        if (SomeoneListens (address))
            return path + ": another daemon is serving there";
        // bind fails on a path that already exists, so the stale file has to go first.
        unlink (path.c_str());
    }

    const int listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return std::string ("socket: ") + std::strerror (errno);
    // The socket file is born with mode 0600 (0777 without the bits of 0177), leaving no moment in
    // which others could connect. The mask belongs to the whole process and is restored at once.
    const mode_t oldMask = umask (0177);
    const bool bound = bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0;
    umask (oldMask);
    if (! bound || chmod (path.c_str(), 0600) != 0 || listen (listener, 16) != 0 || ! MakeNonBlocking (listener))
    {
        // The text is built before close, which could overwrite errno.
        const std::string error = path + ": " + std::strerror (errno);
        close (listener);
        return error;
    }
    listenSocket = listener;
    boundPath = path;
    if (spareDescriptor < 0)
        spareDescriptor = open ("/dev/null", O_RDONLY | O_CLOEXEC);
    return {};
}

// The order matters: serve the polled clients, drop the closed ones, accept new ones, drop idle
// ones, then release due replies. Clients are removed only between the loops that walk them.
void UnitServer::RunOnce (int maxWaitMs)
{
    std::vector<pollfd> fds;
    // During the pause the listener keeps slot 0 but asks for no events, so a waiting connection
    // does not wake poll again and again. Client i is always at fds[i + 1].
    const bool acceptPaused = clock.Now() < acceptPausedUntil;
    fds.push_back ({ listenSocket, short (acceptPaused ? 0 : POLLIN), 0 });
    for (const auto& client : clients)
    {
        // A client with a held reply is not read, so its further requests stay in the kernel's
        // buffer and push back on the sender.
        short events = 0;
        if (client->held.empty() && ! client->closeWhenFlushed)
            events |= POLLIN;
        // Asked for only while bytes are unsent; a socket with free buffer space would otherwise
        // make poll return at once.
        if (client->outputSent < client->output.size())
            events |= POLLOUT;
        fds.push_back ({ client->socket, events, 0 });
    }

    // After EINTR `ready` is -1: the socket work is skipped, but idle clients and due replies are
    // still handled.
    const int ready = poll (fds.data(), nfds_t (fds.size()), PollTimeout (maxWaitMs));
    if (ready < 0 && errno != EINTR)
        return;

    // The clients polled; new ones are added behind them by Accept.
    const size_t polledClients = fds.size() - 1;
    for (size_t i = 0; ready > 0 && i < polledClients; ++i)
    {
        Client& client = *clients[i];
        const short revents = fds[i + 1].revents;
        // Input is tried before the hang-up flags, so that requests sent just before the peer
        // closed are still read.
        if ((revents & POLLIN) != 0 && ! client.closed)
            Read (client);
        else if ((revents & (POLLHUP | POLLERR)) != 0)
            client.closed = true;   // gone, perhaps while a slow reply was held for it
        if ((revents & POLLOUT) != 0 && ! client.closed)
            Flush (client);
    }
    // Clients that left in this round make room for those arriving in it.
    DropClosedClients();
    if (ready > 0 && (fds[0].revents & POLLIN) != 0)
        Accept();
    DropIdleClients();

    // Held-back replies that fell due, then whatever requests they held up.
    const auto now = clock.Now();
    for (size_t i = 0; i < clients.size(); ++i)
    {
        Client& client = *clients[i];
        bool released = false;
        while (! client.closed && ! client.held.empty() && client.held.front().due <= now)
        {
            Queue (client, client.held.front().message);
            client.held.pop_front();
            released = true;
        }
        if (released && ! client.closed)
        {
            // Requests already copied into `input` would not wake poll, so they must be taken up
            // here. Processing may hold a new reply, which then waits for a later round.
            ProcessInput (client);
            Flush (client);
        }
    }
    DropClosedClients();
}

// The shortest of the caller's limit and the waits for held replies. With a limit of 100 ms and a
// reply due in 2.4 ms, the cast gives 2 and the result is 3. A negative limit means no limit to
// poll, so the first held reply replaces it.
int UnitServer::PollTimeout (int maxWaitMs) const
{
    int timeout = maxWaitMs;
    const auto now = clock.Now();
    for (const auto& client : clients)
        if (! client->held.empty())
        {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (client->held.front().due - now);
            // Round up so that the reply is due when poll returns.
            const int waitMs = wait.count() <= 0 ? 0 : int (std::min<int64_t> (wait.count() + 1, INT32_MAX));
            timeout = timeout < 0 ? waitMs : std::min (timeout, waitMs);
        }
    return timeout;
}

// Takes every waiting connection until accept4 reports none left, checking the peer first and then
// the number of clients.
void UnitServer::Accept()
{
    for (;;)
    {
        const int socket = accept4 (listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM))
        {
            // Out of descriptors: the waiting client would keep poll() returning
            // at once. The spare descriptor makes room to tell it and let it go.
            int refused = -1;
            if (spareDescriptor >= 0)
            {
                close (spareDescriptor);
                refused = accept4 (listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (refused >= 0)
                    Refuse (refused, Result::noResources, "the daemon is out of file descriptors");
                spareDescriptor = open ("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            // If nobody could be turned away or the spare could not be reopened, polling the
            // listener would spin, so it rests for `acceptBackoff`.
            if (refused < 0 || spareDescriptor < 0)
                acceptPausedUntil = clock.Now() + acceptBackoff;
            return;
        }
        if (socket < 0)
            return;

        uid_t peer = 0;
        if (! PeerUidOf (socket, peer) || ! peerPolicy (peer))
        {
            Refuse (socket, Result::notPrivileged, "this daemon serves only its own user");
            if (log)
                log ("refused a client of uid " + std::to_string (peer));
            continue;
        }
        if (clients.size() >= maxClients)
        {
            Refuse (socket, Result::noResources, "too many clients");
            if (log)
                log ("refused a client: too many clients (" + std::to_string (maxClients) + ")");
            continue;
        }
        auto client = std::make_unique<Client>();
        client->socket = socket;
        // Ids count up and are not reused, so a new client cannot inherit the bus connections of
        // an earlier one.
        client->id = nextClientId++;
        client->lastFrameAt = clock.Now();
        clients.push_back (std::move (client));
    }
}

// One error frame (sequence 0: about the whole connection), then the socket closes.
void UnitServer::Refuse (int socket, uint32_t result, const std::string& why)
{
    std::vector<uint8_t> frame;
    // This socket never becomes a Client, so there is no buffer to retry from: the frame is sent
    // once, without blocking, and the outcome is ignored. MSG_NOSIGNAL prevents a SIGPIPE if the
    // peer has already gone.
    UnitWire::Encode (Reply (0, UnitWire::ErrorReply { result, why }), frame);
    (void) send (socket, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close (socket);
}

void UnitServer::DropIdleClients()
{
    const auto now = clock.Now();
    for (auto& client : clients)
    {
        if (client->closed)
            continue;
        // Any one of these exempts a quiet client from the idle rule, but not from the rule for
        // half-sent frames.
        const bool holdsSomething = client->subscribed || ! client->held.empty() || bus.HasConnections (client->id);
        // While a reply is held the server itself has stopped reading, so an unfinished frame is
        // not counted against the client.
        const bool halfSent = client->partialSince && client->held.empty() && now - *client->partialSince >= idleTimeout;
        const bool idle = ! holdsSomething && now - client->lastFrameAt >= idleTimeout;
        if (halfSent || idle)
        {
            if (log)
                log (halfSent ? "dropped a client that left a frame half sent" : "dropped an idle client");
            client->closed = true;
        }
    }
}

void UnitServer::Read (Client& client)
{
    // Never more than the rest of one frame: the input stays bounded.
    uint8_t buffer[maxFrameSize];
    // Relies on `input` holding less than a full frame here. With no room left, recv would return
    // 0, which the next check takes for a hang-up.
    const size_t room = maxFrameSize - client.input.size();
    const ssize_t received = recv (client.socket, buffer, room, 0);
    if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    {
        client.closed = true;
        return;
    }
    if (received < 0)
        return;
    client.input.insert (client.input.end(), buffer, buffer + received);
    ProcessInput (client);
    // The time is taken when bytes are first left over and is not renewed by more bytes, so a
    // frame that trickles in still runs out of time; a finished frame starts the count afresh.
    if (client.input.empty())
        client.partialSince.reset();
    else if (! client.partialSince)
        client.partialSince = clock.Now();
    Flush (client);
}

// Answers the buffered frames in order until one is incomplete, a reply is held or the client is
// ending. If two requests arrive together and the first is delayed by 200 ms, the second stays in
// `input` until RunOnce has released the first reply, so replies keep the order of requests.
void UnitServer::ProcessInput (Client& client)
{
    while (! client.closed && ! client.closeWhenFlushed && client.held.empty())
    {
        UnitWire::Message request;
        const UnitWire::DecodeResult decoded = UnitWire::Decode (client.input.data(), client.input.size(), request);
        switch (decoded.status)
        {
            case UnitWire::DecodeStatus::NeedMore:
                return;

            case UnitWire::DecodeStatus::BadLength:
                // The next frame cannot be found: answer and hang up.
                Queue (client, Reply (0, UnitWire::ErrorReply { Result::badArgument, decoded.error }));
                client.input.clear();
                client.closeWhenFlushed = true;
                return;

            // The length was usable, so the frame's end is known: only this frame is skipped and
            // the connection goes on.
            case UnitWire::DecodeStatus::Malformed:
                client.lastFrameAt = clock.Now();
                client.partialSince.reset();
                Queue (client, Reply (decoded.sequence, UnitWire::ErrorReply { Result::badArgument, decoded.error }));
                break;

            case UnitWire::DecodeStatus::Complete:
            {
                client.lastFrameAt = clock.Now();
                client.partialSince.reset();
                uint32_t delayMs = 0;
                // The request takes effect on the bus now; a delay holds back only the reply.
                UnitWire::Message reply = Reply (request.sequence, Answer (client, request, delayMs));
                if (delayMs == 0)
                    Queue (client, reply);
                else
                    client.held.push_back ({ clock.Now() + std::chrono::milliseconds (delayMs), std::move (reply) });
                break;
            }
        }
        // Reached by the cases that leave the switch with break; the frame is removed whether it
        // was answered or refused.
        client.input.erase (client.input.begin(), client.input.begin() + ptrdiff_t (decoded.consumed));
    }
}

// Carries out one request and returns its reply body. `delayMs` stays 0 for requests that do not
// concern a particular unit's opening or connection.
UnitWire::Body UnitServer::Answer (Client& client, const UnitWire::Message& request, uint32_t& delayMs)
{
    using namespace UnitWire;
    delayMs = 0;
    const Body& body = request.body;

    if (const auto* list = std::get_if<ListServices> (&body))
        return ServiceList { bus.Services (list->name) };

    // A service's description is the registry's, which the system keeps: a
    // slow unit answers it as fast as any.
    if (const auto* describe = std::get_if<DescribeService> (&body))
    {
        ServiceDescription reply;
        reply.result = bus.Describe (describe->serviceId, reply.service);
        return reply;
    }
    if (const auto* open = std::get_if<Open> (&body))
    {
        delayMs = bus.ReplyDelayMsForService (open->serviceId);
        OpenReply reply;
        reply.result = bus.Open (open->serviceId, open->type, client.id, reply.connectionId);
        return reply;
    }
    if (const auto* closeRequest = std::get_if<Close> (&body))
    {
        // Asked before the close, while the connection still exists.
        delayMs = bus.ReplyDelayMsForConnection (closeRequest->connectionId);
        return StatusReply { bus.Close (closeRequest->connectionId, client.id) };
    }
    if (const auto* call = std::get_if<ScalarCall> (&body))
    {
        delayMs = bus.ReplyDelayMsForConnection (call->connectionId);
        ScalarReply reply;
        reply.result = bus.CallScalar (call->connectionId, client.id, *call, reply.outputs);
        return reply;
    }
    if (const auto* call = std::get_if<StructCall> (&body))
    {
        delayMs = bus.ReplyDelayMsForConnection (call->connectionId);
        return StructReply { bus.CallStruct (call->connectionId, client.id, *call), {} };
    }
    if (std::holds_alternative<Subscribe> (body))
    {
        // From here on Broadcast includes this client, and it may stay silent without being
        // dropped as idle.
        client.subscribed = true;
        return StatusReply { Result::success };
    }
    if (const auto* control = std::get_if<Control> (&body))
    {
        ControlReply reply = controlHandler ? controlHandler (*control) : ControlReply { Result::unsupported, "no control here" };
        if (log && control->command != ControlCommand::List)
            log (std::string ("ctl ") + ControlCommandName (control->command) + " " + control->target
                 + (reply.result == Result::success ? "" : ": " + reply.text));
        return reply;
    }
    // A well-formed message that is not a request, such as a reply type, gets an error, and the
    // connection stays open.
    return ErrorReply { Result::badArgument, "not a request" };
}

// Appends an encoded frame without sending it; the caller must call Flush or leave it to POLLOUT.
// A reply that cannot be encoded becomes an error with the same sequence number, so the request is
// still answered.
void UnitServer::Queue (Client& client, const UnitWire::Message& message)
{
    if (client.closed)
        return;
    if (! UnitWire::Encode (message, client.output))
        UnitWire::Encode (Reply (message.sequence, UnitWire::ErrorReply { Result::noSpace, "reply too large" }),
                          client.output);
    // Only unsent bytes count, so a client that keeps reading may receive far more than 1 MiB in
    // total.
    if (client.output.size() - client.outputSent > maxPendingOutput)
    {
        if (log)
            log ("dropped a client that reads nothing");
        client.closed = true;
    }
}

// Sends until the buffer is empty or the kernel takes no more; the rest goes out when poll reports
// POLLOUT.
void UnitServer::Flush (Client& client)
{
    while (! client.closed && client.outputSent < client.output.size())
    {
        const ssize_t sent = send (client.socket, client.output.data() + client.outputSent,
                                   client.output.size() - client.outputSent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0)
        {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                client.closed = true;
            break;
        }
        client.outputSent += size_t (sent);
    }
    if (client.outputSent == client.output.size())
    {
        client.output.clear();
        client.outputSent = 0;
        if (client.closeWhenFlushed)
            client.closed = true;
    }
}

void UnitServer::ServiceArrived (const UnitWire::ServiceRecord& service)
{
    if (log)
        log ("arrival of service " + std::to_string (service.serviceId));
    Broadcast (UnitWire::ServiceEventKind::Arrived, service);
}

void UnitServer::ServiceRemoved (const UnitWire::ServiceRecord& service)
{
    if (log)
        log ("removal of service " + std::to_string (service.serviceId));
    Broadcast (UnitWire::ServiceEventKind::Removed, service);
}

// Events are queued at once, even to a client whose own reply is held, so an event can overtake
// that reply. Clients are only marked here, never erased.
void UnitServer::Broadcast (UnitWire::ServiceEventKind kind, const UnitWire::ServiceRecord& service)
{
    for (auto& client : clients)
        if (client->subscribed && ! client->closed)
        {
            Queue (*client, Reply (0, UnitWire::ServiceEvent { kind, service }));
            Flush (*client);
        }
}

// Erasing destroys the Client, so no reference to one may be kept across this call.
void UnitServer::DropClosedClients()
{
    for (auto it = clients.begin(); it != clients.end();)
    {
        if (! (*it)->closed)
        {
            ++it;
            continue;
        }
        bus.ReleaseOwner ((*it)->id);
        close ((*it)->socket);
        it = clients.erase (it);
    }
}
