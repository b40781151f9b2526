#pragma once

// For tests on Linux, which wait for notifications by hand: run the run-loop
// sources added on this thread, in every mode. Unlike CFRunLoopRunInMode, a
// CFRunLoopWakeUp ends the wait, so the program itself waits with
// CFRunLoopRunInMode, as on a Mac.

#include <chrono>

// Performs the signalled version-0 sources; unless one did, waits up to
// `maxWait` until a descriptor source is ready (or a wake-up comes), then
// performs every ready one (their handlers run inside this call). Returns how
// many sources performed.
int PumpRunLoopSources (std::chrono::milliseconds maxWait);
