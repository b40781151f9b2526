// A click that Xlib took into its queue while the message thread waited for
// an answer of the X server leaves the connection's socket empty: JUCE, which
// reads events when the socket has data, saw it only at the next event that
// happened to arrive. The patched JUCE, or else the program's watch, hands it
// on at once.

// Xlib's header last: its macros (None, Bool) would spoil the others.
#include <gtest/gtest.h>

#include <chrono>

#include "Application/QueuedWindowEvents.h"
#include "Support/MessageLoop.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using MessageLoop::Deliver;
using MessageLoop::DeliverUntil;

// A window with one button on the screen, and the clicks it took.
struct ButtonWindow
{
    ButtonWindow()
    {
        content.setSize (200, 100);
        button.setBounds (50, 30, 100, 40);
        button.onClick = [this] { ++clicks; };
        content.addAndMakeVisible (button);
        content.setTopLeftPosition (120, 120);
        content.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
        content.setVisible (true);
        Deliver();
        // Mapped and painted: nothing more comes from the server on its own.
        DeliverUntil ([this] { return content.getPeer() != nullptr && content.isShowing(); });
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
        DeliverUntil ([settled] { return std::chrono::steady_clock::now() > settled; });
    }

    ~ButtonWindow() { content.removeFromDesktop(); }

    // A press and a release in the middle of the button, put into Xlib's
    // queue as a round trip to the server leaves them there.
    void QueueClick()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto window = (::Window) content.getPeer()->getNativeHandle();
        const auto at = button.getBounds().getCentre();
        const auto screen = content.localPointToGlobal (at);
        XEvent press {};
        press.xbutton.type = ButtonPress;
        press.xbutton.display = display;
        press.xbutton.window = window;
        press.xbutton.root = DefaultRootWindow (display);
        press.xbutton.x = at.x;
        press.xbutton.y = at.y;
        press.xbutton.x_root = screen.x;
        press.xbutton.y_root = screen.y;
        press.xbutton.button = Button1;
        press.xbutton.same_screen = True;
        press.xbutton.time = CurrentTime;
        XEvent release = press;
        release.xbutton.type = ButtonRelease;
        release.xbutton.state = Button1Mask;
        // Each goes in at the head of the queue: the release first.
        XPutBackEvent (display, &release);
        XPutBackEvent (display, &press);
    }

    juce::Component content;
    juce::TextButton button { "Press" };
    int clicks = 0;
};

TEST (QueuedWindowEvents, AClickWaitingInTheQueueReachesItsButton)
{
    ButtonWindow window;
    const QueuedWindowEvents watch;
    window.QueueClick();
    EXPECT_TRUE (DeliverUntil ([&window] { return window.clicks > 0; }, std::chrono::seconds (2)))
        << "the click waited in the queue, unseen";
    EXPECT_EQ (1, window.clicks);
    EXPECT_FALSE (QueuedWindowEvents::HandOn()) << "the queue is empty once handed on";
}
}
