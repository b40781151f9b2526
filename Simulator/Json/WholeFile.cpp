/*
 * Opens a file, checks its kind and size on the open descriptor, reads it in blocks, and hands the
 * bytes over only when each step succeeded.
 */
#include "Json/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ReadWholeFile (const std::string& path, size_t maxSize, std::string& bytes)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer and not get to the
    // file-kind check below.
    const int file = open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return path + ": " + std::strerror (errno);

    std::string error;
    struct stat info {};
    if (fstat (file, &info) != 0)
        error = path + ": " + std::strerror (errno);
    else if (S_ISDIR (info.st_mode))
        error = path + ": " + std::strerror (EISDIR);
    else if (! S_ISREG (info.st_mode))
        error = path + ": not a regular file";
    else if (size_t (info.st_size) > maxSize)
        error = path + ": larger than " + std::to_string (maxSize) + " bytes";

    std::string read;
    // The size is checked again while reading, because the file can grow after fstat; exactly
    // maxSize bytes still pass.
    while (error.empty())
    {
        char buffer[65536];
        const ssize_t n = ::read (file, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = path + ": " + std::strerror (errno);
        else if (n == 0)
            break;
        else if (read.size() + size_t (n) > maxSize)
            error = path + ": larger than " + std::to_string (maxSize) + " bytes";
        else
            read.append (buffer, size_t (n));
    }
    close (file);
    if (error.empty())
        bytes = std::move (read);
    return error;
}
