/*
 * Turns a unit's UID into a file name, opens that file, checks it and tries to lock it without
 * waiting. On success the open descriptor passes to a claim object, whose destruction closes it;
 * on the other paths it is closed here.
 */
#include "History/UnitLockFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UnitLockFile
{
namespace
{
class HeldLock final : public UnitClaim
{
public:
    explicit HeldLock (int lockedFd) : fd (lockedFd) {}
    ~HeldLock() override { ::close (fd); }   // closing the file lets the lock go

    // A copy would close the same descriptor twice.
    HeldLock (const HeldLock&) = delete;
    HeldLock& operator= (const HeldLock&) = delete;

private:
    const int fd;
};

bool Kept (char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
}

std::string NameFor (const std::string& uid)
{
    std::string name;
    for (const char c : uid)
    {
        if (Kept (c))
            name += c;
        else
        {
            char escaped[4];
            // Without the cast a negative char would widen to FFFFFFE9 and the like, be cut to
            // "_FF", and give different bytes one name.
            std::snprintf (escaped, sizeof escaped, "_%02X", unsigned (static_cast<unsigned char> (c)));
            name += escaped;
        }
    }
    return name + ".unit-lock";
}

Taken Take (const std::string& folder, const std::string& uid, std::unique_ptr<UnitClaim>& claim)
{
    claim.reset();
    std::error_code ignored;
    std::filesystem::create_directories (folder, ignored);
    const std::string path = folder + "/" + NameFor (uid);
    // Close-on-exec matters for the lock: a started program that inherited the descriptor would
    // keep it held.
    const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return Taken::Unlockable;
    struct stat about {};
    if (::fstat (fd, &about) != 0 || ! S_ISREG (about.st_mode) || about.st_uid != ::geteuid())
    {
        ::close (fd);
        return Taken::Unlockable;
    }
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            claim = std::make_unique<HeldLock> (fd);
            return Taken::Here;
        }
        if (errno != EINTR)
            break;
    }
    // Read before close, which may change errno.
    const bool elsewhere = errno == EWOULDBLOCK;
    ::close (fd);
    return elsewhere ? Taken::Elsewhere : Taken::Unlockable;
}
}
