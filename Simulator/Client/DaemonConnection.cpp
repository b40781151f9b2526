/*
 * Opens a checked connection to the daemon's Unix socket and sends bytes over it, each within a
 * deadline. Connect checks the folder before it touches the socket and the peer's user before it
 * reports success, so callers send nothing to a daemon that fails either test. The socket blocks
 * while connecting and is non-blocking afterwards, which is why SendAll waits with poll.
 */
#include "Client/DaemonConnection.h"

#include "Server/PeerCheck.h"
#include "Server/SocketPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace DaemonConnection
{
// Rounds up, so 0.3 ms left gives 1 and not 0, which would end a wait early. Deadlines too far off
// for an int are cut to INT32_MAX.
int MillisecondsLeft (Deadline deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
    return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : int (left);
}

namespace
{
// A blocking connect on a Unix socket waits for room in the listen backlog
// for as long as the send time-out allows.
bool SetSendTimeout (int socket, int milliseconds)
{
    timeval timeout {};
    // 2500 ms becomes 2 s and 500000 µs.
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    if (milliseconds == 0)
        timeout.tv_usec = 1;   // zero would mean for ever
    return setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0;
}

// Callers build the text from errno before this runs, so close cannot change the reason reported.
Outcome Fail (int& socket, std::string& error, Outcome outcome, const std::string& why)
{
    if (socket >= 0)
        close (socket);
    socket = -1;
    error = why;
    return outcome;
}
}

Outcome Connect (const std::string& path, Deadline deadline, int& socket, std::string& error)
{
    socket = -1;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte, which the copy below includes.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return Fail (socket, error, Outcome::NoDaemon, path + ": not a usable socket path");
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);

    if (auto folderError = CheckSocketFolder (path); ! folderError.empty())
        return Fail (socket, error, Outcome::Untrusted, folderError + "; not trusting a daemon there");

    socket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return Fail (socket, error, Outcome::NoDaemon, std::string ("socket: ") + std::strerror (errno));
    for (;;)
    {
        // Set again on each try, so a connect restarted after a signal gets only the time that is
        // left.
        if (! SetSendTimeout (socket, MillisecondsLeft (deadline)))
            return Fail (socket, error, Outcome::NoDaemon, std::string ("setsockopt: ") + std::strerror (errno));
        if (connect (socket, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0)
            break;
        const int reason = errno;
        if (reason == EINTR && MillisecondsLeft (deadline) > 0)
            continue;
        // EAGAIN means the send time-out ran out while the backlog was full; EINTR gets here only
        // with no time left.
        if (reason == EAGAIN || reason == EINTR)
            return Fail (socket, error, Outcome::TimedOut, path + ": the daemon does not take connections (is it stopped?)");
        return Fail (socket, error, Outcome::NoDaemon, path + ": " + std::strerror (reason));
    }

    uid_t peer = 0;
    if (! PeerUidOf (socket, peer))
        return Fail (socket, error, Outcome::Untrusted, path + ": cannot tell who runs the daemon");
    if (! IsPeerAllowed (peer, getuid()))
        return Fail (socket, error, Outcome::Untrusted,
                     path + ": the daemon there runs as uid " + std::to_string (peer) + ", not as this user; not trusting it");

    // Done only now, because a non-blocking connect would fail at once on a full backlog instead
    // of waiting.
    const int flags = fcntl (socket, F_GETFL, 0);
    if (flags < 0 || fcntl (socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return Fail (socket, error, Outcome::NoDaemon, std::string ("fcntl: ") + std::strerror (errno));
    return Outcome::Done;
}

Outcome SendAll (int socket, const uint8_t* data, size_t size, Deadline deadline)
{
    size_t sent = 0;
    while (sent < size)
    {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. A send may take only part: if 6000 of 10000 bytes go out, the next try starts
        // at byte 6000.
        const ssize_t n = send (socket, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += size_t (n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return Outcome::Closed;

        // The daemon reads nothing for now: wait for room, but not past the deadline.
        pollfd fd { socket, POLLOUT, 0 };
        const int ready = poll (&fd, 1, MillisecondsLeft (deadline));
        if (ready == 0)
            return Outcome::TimedOut;
        // A signal only ends this wait; the loop tries to send again and works out the time left
        // afresh.
        if (ready < 0 && errno != EINTR)
            return Outcome::Closed;
    }
    return Outcome::Done;
}
}
