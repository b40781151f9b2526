#pragma once

// How the platform layer reaches the unit simulator on systems without IOKit.

#include <chrono>
#include <string>

namespace SimulatorSettings
{
// The longest any call waits for the daemon's reply (2 s by default).
void SetReplyTimeout (std::chrono::milliseconds timeout);
std::chrono::milliseconds ReplyTimeout();

// When a call made now must give up: after the reply time-out, or at this
// thread's call deadline (Platform/CallDeadline.h) when that comes first.
std::chrono::steady_clock::time_point ReplyDeadline();

// How often a notification port without a daemon tries to reach one again
// (500 ms by default).
void SetReconnectInterval (std::chrono::milliseconds interval);
std::chrono::milliseconds ReconnectInterval();

// The daemon's socket, read from the environment at every new connection:
// $VRX_UNIT_SOCKET, else $XDG_RUNTIME_DIR/vrx-units.sock, else
// /tmp/vrx-units-<uid>/units.sock.
std::string SocketPath();
}
