#pragma once

// A bound on the time the unit calls of one thread may take. While a
// ScopedCallDeadline lives, a call still unanswered at its deadline gives up
// with kIOReturnNotResponding, as one that outlives the platform's own reply
// time-out does (its connection is dropped, as then). A scan that must end by
// its deadline, however slowly each unit answers, sets one around its calls.
// Nested bounds keep the earlier deadline. On macOS the driver's calls cannot
// be cut short: nothing there consults the bound, and a scan only asks
// nothing more once its time is up.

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
