#include "Application/InterruptQuit.h"

#if JUCE_LINUX
 #include <juce_events/juce_events.h>

 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>

namespace
{
// The handler may only write to a pipe; the message loop reads it.
int wakePipe[2] = { -1, -1 };
struct sigaction previousAction {};
std::function<void()> requestQuit;

void OnInterrupt (int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    errno = savedErrno;
}

void DrainAndRequest (int fd)
{
    char bytes[64];
    while (::read (fd, bytes, sizeof bytes) > 0)
    {
    }
    if (requestQuit)
        requestQuit();
}
}

InterruptQuit::InterruptQuit (std::function<void()> onInterrupt)
{
    if (wakePipe[0] >= 0 || ::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    requestQuit = std::move (onInterrupt);
    juce::LinuxEventLoop::registerFdCallback (wakePipe[0], DrainAndRequest);

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, &previousAction);
    installed = true;
}

InterruptQuit::~InterruptQuit()
{
    if (! installed)
        return;
    sigaction (SIGINT, &previousAction, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (wakePipe[0]);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    requestQuit = nullptr;
}
#else
InterruptQuit::InterruptQuit (std::function<void()>)
{
    juce::ignoreUnused (installed);
}

InterruptQuit::~InterruptQuit() = default;
#endif
