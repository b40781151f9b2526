#pragma once

// For tests and tools without a JUCE message loop: run the run-loop sources
// added on this thread, as the message loop would.

#include <chrono>

// Waits up to `maxWait` until one of this thread's run-loop sources is ready,
// then performs every ready source (their handlers run inside this call).
// Returns how many sources performed; 0 when none became ready in time.
int PumpRunLoopSources (std::chrono::milliseconds maxWait);
