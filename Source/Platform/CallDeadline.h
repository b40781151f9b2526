#pragma once

// A bound on the time the unit calls of one thread may take. While a
// ScopedCallDeadline lives, a call still unanswered at its deadline gives up
// with kIOReturnNotResponding, as one that outlives the platform's own reply
// time-out does (its connection is dropped, as then). A scan that must end by
// its deadline, however slowly each unit answers, sets one around its calls.
// Nested bounds keep the earlier deadline. On macOS the driver's calls cannot
// be cut short: nothing there consults the bound, and a scan only asks
// nothing more once its time is up.

#include <atomic>
#include <chrono>
#include <optional>

class ScopedCallDeadline final
{
public:
    explicit ScopedCallDeadline (std::chrono::steady_clock::time_point deadline);
    ~ScopedCallDeadline();

    ScopedCallDeadline (const ScopedCallDeadline&) = delete;
    ScopedCallDeadline& operator= (const ScopedCallDeadline&) = delete;

    // The earliest deadline of this thread's bounds; none without one.
    static std::optional<std::chrono::steady_clock::time_point> Current();

private:
    std::optional<std::chrono::steady_clock::time_point> outer;
};

// A way to give up the unit calls of one thread from another: while a
// ScopedCallCancel lives, a call of this thread gives up with
// kIOReturnAborted soon after `cancelled` is set (its connection is dropped,
// as for a call past its deadline). A probe of a slow unit that is no longer
// wanted then ends within moments rather than after its unit's reply. On
// macOS the driver's calls cannot be cut short: nothing there consults it.
class ScopedCallCancel final
{
public:
    explicit ScopedCallCancel (const std::atomic<bool>& cancelled);
    ~ScopedCallCancel();

    ScopedCallCancel (const ScopedCallCancel&) = delete;
    ScopedCallCancel& operator= (const ScopedCallCancel&) = delete;

    // True when this thread's calls are to give up now.
    static bool Requested();
    // True when this thread's calls can be given up at all.
    static bool Watched();

private:
    const std::atomic<bool>* outer;
};

