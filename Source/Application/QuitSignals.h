#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Turns SIGINT (Ctrl+C in the terminal that started the program) into a quit
// request on the message thread, the same as the window's close button, so
// that it is held back while a unit is being written. On Linux it replaces
// JUCE's own handler, which ends the message loop at once; the previous
// handler comes back when the object goes. Elsewhere it does nothing.
class InterruptQuit final
{
public:
    explicit InterruptQuit (std::function<void()> onInterrupt);
    ~InterruptQuit();

private:
    bool installed = false;   // only one object at a time takes the signal

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterruptQuit)
};
