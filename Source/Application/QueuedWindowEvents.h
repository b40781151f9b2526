#pragma once

// Window events that wait in the window system library's queue with nobody
// told of them. On Linux JUCE reads the X server's events when data arrives
// on the connection's socket. A call that waits for the server's answer (a
// repaint that syncs, a query of the pointer) made outside that reading
// takes whatever events came in meanwhile into Xlib's queue, and the socket
// is empty again: a click that lands in that instant waits, unseen, until
// some later event arrives (the next move of the pointer, say). A person
// clicks UPDATE and nothing happens; a script that clicks once waits for
// ever.
//
// The JUCE this project fetches is patched to look at that queue whenever
// its event loop looks for work (scripts/juce-patches/), and the watch then
// does nothing. Built with a JUCE without the patch, the watch looks at the
// queue once a frame while it exists, and hands what waits there to JUCE. On
// macOS the system's run loop hands every event on itself, and the watch
// does nothing.

#include <juce_events/juce_events.h>

class QueuedWindowEvents final : private juce::Timer
{
public:
    // On the message thread, once the display is open.
    QueuedWindowEvents();
    ~QueuedWindowEvents() override;

    // Hands the events waiting in the queue to JUCE now; true when any waited.
    static bool HandOn();

    // True when JUCE's own event loop looks at the queue.
    static bool HandledByJuce();

    static constexpr int framePeriodMs = 16;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedWindowEvents)
};
