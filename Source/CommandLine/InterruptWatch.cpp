/*
 * Counts SIGINT and SIGTERM in one process-wide counter, which each watch compares with the value
 * it last saw.
 */
#include "CommandLine/InterruptWatch.h"

#include <csignal>

namespace
{
std::atomic<int> interrupts { 0 };
struct sigaction previousInt {}, previousTerm {};

void Count (int)
{
    interrupts.fetch_add (1, std::memory_order_relaxed);
}
}

InterruptWatch::InterruptWatch()
{
    // Signals counted before this watch existed are not reported as new by its first TakeNew.
    seen = interrupts.load();
    struct sigaction action {};
    action.sa_handler = Count;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, &previousInt);
    sigaction (SIGTERM, &action, &previousTerm);
}

InterruptWatch::~InterruptWatch()
{
    sigaction (SIGINT, &previousInt, nullptr);
    sigaction (SIGTERM, &previousTerm, nullptr);
}

int InterruptWatch::TakeNew()
{
    const int now = interrupts.load();
    const int fresh = now - seen;
    seen = now;
    return fresh;
}
