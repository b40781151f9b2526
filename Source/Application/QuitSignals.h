#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Turns SIGINT (Ctrl+C in the terminal that started the program), SIGTERM
// (logout, `kill`, a service manager) and SIGHUP (the terminal closed) into a
// quit request on the message
// thread, the same as the window's close button: idle, the program quits with
// its settings saved; while a unit is being written, it asks first. It
// replaces JUCE's own SIGINT handler on Linux, which ends the message loop at
// once, and the default actions, which end the process without a word, even
// mid-update; SIGPIPE is ignored. The previous handlers come back when the
// object goes. (A logout or shutdown on
// macOS asks to terminate instead, which JUCE hands to systemRequestedQuit.)
class QuitSignals final
{
public:
    explicit QuitSignals (std::function<void()> onQuitSignal);
    ~QuitSignals();

private:
    bool installed = false;   // only one object at a time takes the signals

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignals)
};
