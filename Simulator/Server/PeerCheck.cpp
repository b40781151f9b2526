/*
 * Asks the kernel which uid is behind a Unix socket, and accepts a peer that is the given user or
 * root.
 */
#include "Server/PeerCheck.h"

#include <sys/socket.h>

bool IsPeerAllowed (uid_t peerUid, uid_t ownUid)
{
    return peerUid == ownUid || peerUid == 0;
}

bool PeerUidOf (int socket, uid_t& uid)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    uid = credentials.uid;
    return true;
}
