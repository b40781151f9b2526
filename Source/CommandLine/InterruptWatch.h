#pragma once

// Ctrl+C and SIGTERM while the command line runs: counted by a signal
// handler, read by the run's loop.

#include <atomic>

class InterruptWatch final
{
public:
    // Installs the handlers for SIGINT and SIGTERM; the previous ones come back
    // when the watch goes.
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch (const InterruptWatch&) = delete;
    InterruptWatch& operator= (const InterruptWatch&) = delete;

    // Interrupts that arrived since the last call.
    int TakeNew();

private:
    int seen = 0;
};
