#pragma once

#include <chrono>

// The time the unit model runs on. Erase and not-ready times and slow replies are
// measured against it, so tests drive a ManualClock instead of waiting.
class SimClock
{
public:
    using Duration = std::chrono::microseconds;

    virtual ~SimClock() = default;
    virtual Duration Now() const = 0;
};

// Real time, for the daemon.
class SteadySimClock final : public SimClock
{
public:
    Duration Now() const override
    {
        return std::chrono::duration_cast<Duration> (std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Time that moves only when told to.
class ManualClock final : public SimClock
{
public:
    Duration Now() const override { return now; }
    void Advance (Duration d) { now += d; }

private:
    Duration now { 0 };
};
