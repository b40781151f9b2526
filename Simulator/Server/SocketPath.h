#pragma once

#include <string>
#include <sys/types.h>

// Where the daemon listens and its clients connect: $VRX_UNIT_SOCKET when set,
// else $XDG_RUNTIME_DIR/vrx-units.sock, else /tmp/vrx-units-<uid>/units.sock.
std::string DefaultSocketPath();

// The rule for the socket's folder, which the daemon applies before it listens
// and its clients before they trust what listens there: a real folder (no
// symbolic link) owned by this user or root; the default folder under /tmp
// must be this user's own and closed to everyone else (0700). Returns an
// error text, empty when the folder passes.
std::string CheckSocketFolder (const std::string& socketPath);

// Makes the socket's folder ready: a missing folder is created 0700; an
// existing one must be a real folder owned by this user (or root). The default
// folder under /tmp is also made 0700 if it is not. Returns an error text,
// empty on success.
std::string PrepareSocketFolder (const std::string& socketPath);
