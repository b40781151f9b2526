/*
 * A process-wide counter is raised by the signal handler, and each watch compares it with the
 * count it last saw.
 */
#include "CommandLine/InterruptWatch.h"

#include <csignal>
#include <iterator>

namespace
{
constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP };

std::atomic<int> interrupts { 0 };
// There is one set of saved actions, so two watches must not be alive at once: the second would
// save the first one's handlers over these.
struct sigaction previousStop[std::size (stopSignals)] {};
struct sigaction previousPipe {};

void Count (int)
{
    interrupts.fetch_add (1, std::memory_order_relaxed);
}
}

InterruptWatch::InterruptWatch()
{
    seen = interrupts.load();
    struct sigaction action {};
    action.sa_handler = Count;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < std::size (stopSignals); ++i)
        sigaction (stopSignals[i], &action, &previousStop[i]);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    sigaction (SIGPIPE, &ignore, &previousPipe);
}

InterruptWatch::~InterruptWatch()
{
    for (size_t i = 0; i < std::size (stopSignals); ++i)
        sigaction (stopSignals[i], &previousStop[i], nullptr);
    sigaction (SIGPIPE, &previousPipe, nullptr);
}

int InterruptWatch::TakeNew()
{
    const int now = interrupts.load();
    // With 3 counted and 1 seen this gives 2; a signal after the load stays for the next call.
    const int fresh = now - seen;
    seen = now;
    return fresh;
}

bool InterruptWatch::AnyNew() const
{
    return interrupts.load() != seen;
}
