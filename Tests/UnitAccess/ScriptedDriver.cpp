/*
 * Runs a one-service driver on a Unix socket: the constructor binds, publishes the path in the
 * environment and starts a thread, which takes in bytes, decodes requests and answers each from
 * the current script. The test's thread changes that script through SetRegister and RemoveService,
 * so both threads share the service state, registers and peers under one mutex. The destructor
 * stops the thread before it closes the sockets.
 */
#include "ScriptedDriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Result = UnitWire::Result;

ScriptedDriver::ScriptedDriver (UnitWire::ServiceRecord record)
    : socketPath (folder.path + "/scripted.sock"), service (std::move (record))
{
    listenSocket = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (listenSocket < 0 || bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof address) != 0
        || listen (listenSocket, 16) != 0)
        throw std::runtime_error ("the scripted driver cannot listen");
    // Set only once the socket listens, so a client that reads the variable can connect even
    // before Serve accepts.
    setenv ("VRX_UNIT_SOCKET", socketPath.c_str(), 1);
    thread = std::thread ([this] { Serve(); });
}

ScriptedDriver::~ScriptedDriver()
{
    running = false;
    // Serve polls and reads these sockets, so they may be closed only after it has ended; from
    // then on no lock is needed.
    thread.join();
    for (const Peer& peer : peers)
        close (peer.socket);
    close (listenSocket);
}

void ScriptedDriver::SetRegister (uint32_t offset, uint64_t value)
{
    const std::lock_guard<std::mutex> guard (lock);
    registers[offset] = value;
}

void ScriptedDriver::RemoveService()
{
    // The event is sent from the caller's thread; holding the lock keeps its bytes from landing
    // inside a reply that Serve is sending. A peer that subscribes later gets no event.
    const std::lock_guard<std::mutex> guard (lock);
    present = false;
    for (const Peer& peer : peers)
        if (peer.subscribed)
            Send (peer.socket, { 0, UnitWire::ServiceEvent { UnitWire::ServiceEventKind::Removed, service } });
}

void ScriptedDriver::Serve()
{
    while (running)
    {
        std::vector<pollfd> fds { { listenSocket, POLLIN, 0 } };
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (const Peer& peer : peers)
                fds.push_back ({ peer.socket, POLLIN, 0 });
        }
        // Waits without the lock, so the test can change the script meanwhile; the 5 ms limit lets
        // the loop notice a cleared `running`.
        if (poll (fds.data(), fds.size(), 5) <= 0)
            continue;

        const std::lock_guard<std::mutex> guard (lock);
        if ((fds[0].revents & POLLIN) != 0)
            Accept();
        // fds[i] belongs to peers[i - 1]: only this thread alters the list, Accept appends behind
        // the polled peers, and closed ones are erased after the loop, so the indices hold.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents != 0 && ! Read (peers[i - 1]))
            {
                close (peers[i - 1].socket);
                peers[i - 1].socket = -1;
            }
        peers.erase (std::remove_if (peers.begin(), peers.end(), [] (const Peer& p) { return p.socket < 0; }), peers.end());
    }
}

void ScriptedDriver::Accept()
{
    const int peer = accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer >= 0)
        peers.push_back ({ peer, {}, false });
}

bool ScriptedDriver::Read (Peer& peer)
{
    uint8_t bytes[8192];
    const ssize_t count = read (peer.socket, bytes, sizeof bytes);
    if (count <= 0)
        return false;
    peer.input.insert (peer.input.end(), bytes, bytes + count);

    // One read may bring several requests or part of one; an incomplete frame stays in `input`
    // until more bytes arrive.
    for (;;)
    {
        UnitWire::Message request;
        const UnitWire::DecodeResult decoded = UnitWire::Decode (peer.input.data(), peer.input.size(), request);
        if (decoded.status == UnitWire::DecodeStatus::NeedMore)
            return true;
        if (decoded.status != UnitWire::DecodeStatus::Complete)
            return false;
        peer.input.erase (peer.input.begin(), peer.input.begin() + std::ptrdiff_t (decoded.consumed));
        Send (peer.socket, { request.sequence, Answer (peer, request.body) });
    }
}

UnitWire::Body ScriptedDriver::Answer (Peer& peer, const UnitWire::Body& request)
{
    using namespace UnitWire;
    if (const auto* list = std::get_if<ListServices> (&request))
    {
        ServiceList reply;
        if (present && (list->name.empty() || list->name == service.name))
            reply.services.push_back (service);
        return reply;
    }
    if (const auto* describe = std::get_if<DescribeService> (&request))
    {
        // After RemoveService even the right id answers notFound, though the record is still
        // filled in.
        const bool known = present && describe->serviceId == service.serviceId;
        return ServiceDescription { known ? Result::success : Result::notFound, service };
    }
    if (std::holds_alternative<Subscribe> (request))
    {
        peer.subscribed = true;
        return StatusReply { Result::success };
    }
    if (std::holds_alternative<Open> (request))
        return OpenReply { present ? Result::success : Result::noDevice, 1 };
    if (std::holds_alternative<Close> (request))
        return StatusReply { Result::success };
    if (const auto* call = std::get_if<ScalarCall> (&request))
    {
        // The second input is the register offset: 0x700 there returns the whole 64-bit value set
        // for 0x700, and an unset offset is created as 0.
        if (call->selector == 14 && call->inputs.size() == 2)
            return ScalarReply { Result::success, { registers[uint32_t (call->inputs[1])] } };
        if (call->selector == 29)
            return ScalarReply { Result::success, { 1 } };
        return ScalarReply { Result::success, {} };
    }
    if (std::holds_alternative<StructCall> (request))
        return StructReply { Result::success, {} };
    return ErrorReply { Result::unsupported, "not scripted" };
}

void ScriptedDriver::Send (int socket, const UnitWire::Message& message)
{
    std::vector<uint8_t> frame;
    if (! UnitWire::Encode (message, frame))
        return;
    for (size_t sent = 0; sent < frame.size();)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process; short sends continue from `sent`.
        const ssize_t count = send (socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += size_t (count);
    }
}
