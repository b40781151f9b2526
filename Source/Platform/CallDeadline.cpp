/*
 * Keeps a deadline and a cancel flag for each thread. A scope object sets its value and puts the
 * outer one back when it ends, so scopes must end in reverse order, on the thread that opened
 * them.
 */
#include "Platform/CallDeadline.h"

#include <algorithm>

namespace
{
thread_local std::optional<std::chrono::steady_clock::time_point> currentDeadline;
thread_local const std::atomic<bool>* currentCancel = nullptr;
}

ScopedCallDeadline::ScopedCallDeadline (std::chrono::steady_clock::time_point deadline) : outer (currentDeadline)
{
    // An inner scope can shorten the time but not extend it: 10 s inside 5 s stays 5 s.
    currentDeadline = outer ? std::min (*outer, deadline) : deadline;
}

ScopedCallDeadline::~ScopedCallDeadline()
{
    currentDeadline = outer;
}

std::optional<std::chrono::steady_clock::time_point> ScopedCallDeadline::Current()
{
    return currentDeadline;
}

ScopedCallCancel::ScopedCallCancel (const std::atomic<bool>& cancelled) : outer (currentCancel)
{
    // Only the address is kept, so the flag must outlive the scope. Until the scope ends, an outer
    // flag is not looked at.
    currentCancel = &cancelled;
}

ScopedCallCancel::~ScopedCallCancel()
{
    currentCancel = outer;
}

bool ScopedCallCancel::Requested()
{
    return currentCancel != nullptr && currentCancel->load();
}

bool ScopedCallCancel::Watched()
{
    return currentCancel != nullptr;
}
