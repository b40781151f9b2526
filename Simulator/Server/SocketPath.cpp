/*
 * Chooses the path of the daemon's socket and checks the folder that holds it. PrepareSocketFolder
 * creates or tightens the folder and then ends in CheckSocketFolder, so both apply the same rules.
 * The helpers derive the folder from the path and name the per-user default under /tmp, which has
 * to meet stricter rules.
 */
#include "Server/SocketPath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Environment (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? std::string() : std::string (value);
}

std::string TmpFolder()
{
    return "/tmp/vrx-units-" + std::to_string (getuid());
}

std::string FolderOf (const std::string& path)
{
    // "/units.sock" gives "/", "a/units.sock" gives "a", and a bare "units.sock" gives the current
    // folder.
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}
}

std::string DefaultSocketPath()
{
    if (auto path = Environment ("VRX_UNIT_SOCKET"); ! path.empty())
        return path;
    if (auto runtime = Environment ("XDG_RUNTIME_DIR"); ! runtime.empty())
        return runtime + "/vrx-units.sock";
    return TmpFolder() + "/units.sock";
}

std::string CheckSocketFolder (const std::string& socketPath)
{
    const std::string folder = FolderOf (socketPath);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (lstat (folder.c_str(), &info) != 0)
        return folder + ": " + std::strerror (errno);
    if (! S_ISDIR (info.st_mode))
        return folder + ": not a folder";
    if (info.st_uid != getuid() && info.st_uid != 0)
        return folder + ": owned by another user";
    // Our own folder in the shared /tmp must keep everyone else out.
    if (folder == TmpFolder())
    {
        if (info.st_uid != getuid())
            return folder + ": owned by another user";
        if ((info.st_mode & 077) != 0)
            return folder + ": open to other users";
    }
    return {};
}

std::string PrepareSocketFolder (const std::string& socketPath)
{
    const std::string folder = FolderOf (socketPath);
    // mkdir makes just the last level, so a missing parent is an error. EEXIST does not tell what
    // is there; the check at the end finds that out.
    if (mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder + ": " + std::strerror (errno);

    // The default folder, when it is ours, is closed to others first.
    struct stat info {};
    if (folder == TmpFolder() && lstat (folder.c_str(), &info) == 0 && S_ISDIR (info.st_mode)
        && info.st_uid == getuid() && (info.st_mode & 0777) != 0700 && chmod (folder.c_str(), 0700) != 0)
        return folder + ": " + std::strerror (errno);
    return CheckSocketFolder (socketPath);
}
