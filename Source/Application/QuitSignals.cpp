/*
 * Turns quit signals into a callback on the message thread. On Linux the handler writes a byte to
 * a pipe that the message loop watches; on macOS dispatch sources on the main queue make the call;
 * elsewhere nothing is installed. The state is at file scope because a signal handler is given no
 * object, so one object holds the signals until it is destroyed and another made meanwhile does
 * nothing.
 */
#include "Application/QuitSignals.h"

#include <iterator>

#if JUCE_LINUX
 #include <juce_events/juce_events.h>

 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>

namespace
{
constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

// The handler may only write to a pipe; the message loop reads it.
int wakePipe[2] = { -1, -1 };
struct sigaction previousActions[std::size (quitSignals)] {};
struct sigaction previousPipe {};
std::function<void()> requestQuit;

void OnQuitSignal (int)
{
    // The signal can land between a failed call and the interrupted code's look at errno, which
    // write may change.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &byte, 1);
    errno = savedErrno;
}

// Several signals before the loop comes round make one request.
void DrainAndRequest (int fd)
{
    char bytes[64];
    // The read end does not block, so read fails once the pipe is empty and ends the loop: three
    // signals leave three bytes, taken together, and one request follows.
    while (::read (fd, bytes, sizeof bytes) > 0)
    {
    }
    if (requestQuit)
        requestQuit();
}
}

QuitSignals::QuitSignals (std::function<void()> onQuitSignal)
{
    // A read end of 0 or more means another object holds the signals. On either condition
    // `installed` stays false, and the destructor then leaves the shared state alone.
    if (wakePipe[0] >= 0 || ::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The callback and the pipe's reader are in place before the first handler, so an early signal
    // finds both.
    requestQuit = std::move (onQuitSignal);
    juce::LinuxEventLoop::registerFdCallback (wakePipe[0], DrainAndRequest);

    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        sigaction (quitSignals[i], &action, &previousActions[i]);

    // A closed pipe on standard error (the debug log) must not end a run.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, &previousPipe);
    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;
    // The handlers go before the pipe is closed, so none can write to a closed descriptor.
    for (size_t i = 0; i < std::size (quitSignals); ++i)
        sigaction (quitSignals[i], &previousActions[i], nullptr);
    sigaction (SIGPIPE, &previousPipe, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (wakePipe[0]);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
    requestQuit = nullptr;
}
#elif JUCE_MAC
 #include <dispatch/dispatch.h>

 #include <csignal>

namespace
{
constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

// libdispatch hears the signals and calls back on the main queue, which is
// the message thread; the signals' own actions are set to ignore them.
dispatch_source_t sources[std::size (quitSignals)] {};
struct sigaction previousActions[std::size (quitSignals)] {};
std::function<void()> requestQuit;

void OnQuitSignal (void*)
{
    if (requestQuit)
        requestQuit();
}
}

QuitSignals::QuitSignals (std::function<void()> onQuitSignal)
{
    if (sources[0] != nullptr)
        return;
    requestQuit = std::move (onQuitSignal);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    for (size_t i = 0; i < std::size (quitSignals); ++i)
    {
        // Ignoring the signal stops its default action from ending the process; the dispatch
        // source still hears it.
        sigaction (quitSignals[i], &ignore, &previousActions[i]);
        sources[i] = dispatch_source_create (DISPATCH_SOURCE_TYPE_SIGNAL, uintptr_t (quitSignals[i]), 0,
                                             dispatch_get_main_queue());
        dispatch_source_set_event_handler_f (sources[i], OnQuitSignal);
        // A dispatch source is created suspended and delivers nothing until resumed.
        dispatch_resume (sources[i]);
    }
    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;
    for (size_t i = 0; i < std::size (quitSignals); ++i)
    {
        dispatch_source_cancel (sources[i]);
        dispatch_release (sources[i]);
        // A null first entry lets a later object take the signals.
        sources[i] = nullptr;
        sigaction (quitSignals[i], &previousActions[i], nullptr);
    }
    requestQuit = nullptr;
}
#else
QuitSignals::QuitSignals (std::function<void()>)
{
    juce::ignoreUnused (installed);
}

QuitSignals::~QuitSignals() = default;
#endif
