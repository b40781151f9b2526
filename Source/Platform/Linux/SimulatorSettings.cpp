/*
 * Keeps two process-wide waits in atomics, so one thread may change them while others read, and
 * works out the reply deadline and the socket path afresh on each call.
 */
#include "Platform/SimulatorSettings.h"

#include "Platform/CallDeadline.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace
{
std::atomic<int64_t> replyTimeoutMs { 2000 };
std::atomic<int64_t> reconnectIntervalMs { 500 };

// An unset variable comes back as an empty string, so SocketPath passes over unset and empty ones
// alike.
std::string Environment (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? std::string() : std::string (value);
}
}

namespace SimulatorSettings
{
void SetReplyTimeout (std::chrono::milliseconds timeout)
{
    replyTimeoutMs = timeout.count();
}

std::chrono::milliseconds ReplyTimeout()
{
    return std::chrono::milliseconds (replyTimeoutMs.load());
}

std::chrono::steady_clock::time_point ReplyDeadline()
{
    const auto deadline = std::chrono::steady_clock::now() + ReplyTimeout();
    const auto bound = ScopedCallDeadline::Current();
    // With the default 2000 ms, a bound 300 ms away wins; one 5 s away leaves the 2 s limit.
    return bound ? std::min (deadline, *bound) : deadline;
}

void SetReconnectInterval (std::chrono::milliseconds interval)
{
    // Zero and negative intervals are stored as 1 ms.
    reconnectIntervalMs = interval.count() < 1 ? 1 : interval.count();
}

std::chrono::milliseconds ReconnectInterval()
{
    return std::chrono::milliseconds (reconnectIntervalMs.load());
}

std::string SocketPath()
{
    if (auto path = Environment ("VRX_UNIT_SOCKET"); ! path.empty())
        return path;
    if (auto runtime = Environment ("XDG_RUNTIME_DIR"); ! runtime.empty())
        return runtime + "/vrx-units.sock";
    return "/tmp/vrx-units-" + std::to_string (getuid()) + "/units.sock";
}
}
