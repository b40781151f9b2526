/*
 * Keeps one deadline per thread, which nested scopes can only tighten.
 */
#include "Platform/CallDeadline.h"

#include <algorithm>

namespace
{
thread_local std::optional<std::chrono::steady_clock::time_point> currentDeadline;
}

ScopedCallDeadline::ScopedCallDeadline (std::chrono::steady_clock::time_point deadline) : outer (currentDeadline)
{
    currentDeadline = outer ? std::min (*outer, deadline) : deadline;
}

// Restores the enclosing bound, or none, so scopes must end innermost first.
ScopedCallDeadline::~ScopedCallDeadline()
{
    currentDeadline = outer;
}

std::optional<std::chrono::steady_clock::time_point> ScopedCallDeadline::Current()
{
    return currentDeadline;
}
