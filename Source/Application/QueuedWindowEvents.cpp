#include "Application/QueuedWindowEvents.h"

#if JUCE_LINUX
 // JUCE's own view of its X connection, and its event loop's hook for it.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <juce_events/native/juce_EventLoopInternal_linux.h>

bool QueuedWindowEvents::HandOn()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    int connection = -1;
    {
        // Looks at the queue only: no request, no read from the socket.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) == 0)
            return false;
        connection = juce::X11Symbols::getInstance()->xConnectionNumber (display);
    }
    // What JUCE runs when the socket has data: it handles every event queued.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}
#else
bool QueuedWindowEvents::HandOn()
{
    return false;
}
#endif

QueuedWindowEvents::QueuedWindowEvents()
{
   #if JUCE_LINUX
    startTimer (framePeriodMs);
   #endif
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

void QueuedWindowEvents::timerCallback()
{
    HandOn();
}
