#pragma once

// For threads without a JUCE message loop (the unit worker, the command line,
// tests): run the run-loop sources added on this thread, as the message loop
// would.

#include <chrono>

// Waits up to `maxWait` until one of this thread's run-loop sources is ready,
// then performs every ready source (their handlers run inside this call).
// Returns how many sources performed; 0 when none became ready in time, or
// when CFRunLoopWakeUp on this thread's loop ended the wait.
int PumpRunLoopSources (std::chrono::milliseconds maxWait);
