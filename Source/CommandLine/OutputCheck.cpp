/*
 * Flushes both layers of the output and swaps the status for 74 if either reports an error,
 * including one from an earlier write.
 */
#include "CommandLine/OutputCheck.h"

#include "CommandLine/ExitStatus.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace OutputCheck
{
int Finish (int status, std::ostream& out, std::FILE* file, std::ostream& err)
{
    // Cleared so that an older error is not named as the reason.
    errno = 0;
    out.flush();
    const int flushError = std::fflush (file) != 0 ? errno : 0;
    const int error = errno != 0 ? errno : flushError;
    if (out.good() && std::ferror (file) == 0)
        return status;
    err << "VRXUpdater: standard output could not be written"
        << (error != 0 ? " (" + std::string (std::strerror (error)) + ")" : std::string())
        << "; the command ended with status " << status << '\n'
        << std::flush;
    return CommandRun::outputLost;
}
}
