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

bool QueuedWindowEvents::HandledByJuce()
{
   #ifdef JUCE_LINUX_EVENT_LOOP_PENDING_DATA_CHECKS
    return true;
   #else
    return false;
   #endif
}
#else
bool QueuedWindowEvents::HandOn()
{
    return false;
}

bool QueuedWindowEvents::HandledByJuce()
{
    return true;
}
#endif

QueuedWindowEvents::QueuedWindowEvents()
{
    // A timer a frame would wake an idle program 60 times a second.
    if (! HandledByJuce())
        startTimer (framePeriodMs);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

void QueuedWindowEvents::timerCallback()
{
    HandOn();
}
