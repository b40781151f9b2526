#pragma once

#include <sys/types.h>

// The daemon serves only its own user and root.
bool IsPeerAllowed (uid_t peerUid, uid_t ownUid);

// The uid of the process at the other end of a Unix socket (SO_PEERCRED).
bool PeerUidOf (int socket, uid_t& uid);
