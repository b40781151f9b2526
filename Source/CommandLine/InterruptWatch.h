#pragma once

// Ctrl+C, SIGTERM and SIGHUP (a closed terminal, a dropped ssh session)
// while the command line runs: each one counted by a signal handler, read by
// the run's loop. SIGPIPE is ignored meanwhile: output that cannot be written
// any more (a closed pipe) ends the output, never the update.

#include <atomic>

class InterruptWatch final
{
public:
    // Installs the handlers; the previous ones come back when the watch goes.
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch (const InterruptWatch&) = delete;
    InterruptWatch& operator= (const InterruptWatch&) = delete;

    // Interrupts that arrived since the last call, each one counted.
    int TakeNew();
    // True when an interrupt arrived since the last TakeNew, which still counts it.
    bool AnyNew() const;

private:
    int seen = 0;
};
