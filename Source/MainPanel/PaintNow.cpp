#if defined(__linux__)
 // The X11 side of JUCE's windows: its pending-paint bookkeeping and the display.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "MainPanel/PaintNow.h"

void PaintNow (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

   #if JUCE_LINUX
    // JUCE skips painting while the server has not confirmed the last
    // picture it was sent: wait for the server, take its confirmations, then
    // paint and wait again until the picture is on the screen.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    const auto window = (::Window) peer->getNativeHandle();
    if (display == nullptr)
        return;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
    windowSystem->processPendingPaintsForWindow (window);
    peer->performAnyPendingRepaintsNow();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
   #else
    peer->performAnyPendingRepaintsNow();
   #endif
}
