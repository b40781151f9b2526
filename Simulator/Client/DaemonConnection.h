#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// A client's side of the daemon's socket, shared by `ctl` and the platform
// layer. Only our own daemon is trusted: the socket's folder must pass the
// rule the daemon applies to it (SocketPath.h), and the process listening must
// run as our user or root (SO_PEERCRED), before anything is sent. No step
// waits past its deadline: neither a connect to a daemon whose listen backlog
// is full nor a send to one that reads nothing.
namespace DaemonConnection
{
using Deadline = std::chrono::steady_clock::time_point;

enum class Outcome
{
    Done,
    NoDaemon,     // nothing listens there, or it is not a socket
    Untrusted,    // the folder or the daemon's user fails the check
    TimedOut,     // the deadline passed
    Closed        // the daemon closed the connection
};

// A connected socket (non-blocking, close-on-exec) in `socket`; on failure -1,
// with the reason in `error`.
Outcome Connect (const std::string& path, Deadline deadline, int& socket, std::string& error);

// Sends all of the bytes by the deadline. A frame cut off half way leaves the
// stream unusable: the caller closes the socket unless this returns Done.
Outcome SendAll (int socket, const uint8_t* data, size_t size, Deadline deadline);

// Milliseconds left until the deadline, for poll(): 0 once it has passed.
int MillisecondsLeft (Deadline deadline);
}
