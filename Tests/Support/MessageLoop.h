#pragma once

// The message loop as a test drives it: what is pending runs now, and a test
// that waits for something another thread is about to send (the unit
// daemon's notifications, a dialog's answer) runs the loop until it came.

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

// JUCE's own step of its message loop on Linux: runs the next pending message
// or event source, or returns false at once when there is none.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessageLoop
{
// Runs whatever the message loop has pending now.
inline void Deliver()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Runs the message loop until `done`; false after `limit` without.
inline bool DeliverUntil (const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds (5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (Deliver(); ! done(); Deliver())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
}
