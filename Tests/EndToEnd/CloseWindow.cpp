// Asks a window to close as a window manager does when its close button is
// clicked: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, sent to
// the window itself. Under Xvfb there is no window manager to send it.
//   close-window WINDOW_ID
// WINDOW_ID as xdotool prints it (decimal) or in hexadecimal with 0x. Fails
// when the window does not take part in WM_DELETE_WINDOW, since a window
// manager would then destroy the window instead of asking.
//   close-window --hold-atoms READY_FILE
// On a desktop the window manager has made the atoms WM_PROTOCOLS and
// WM_DELETE_WINDOW before any program starts, and JUCE offers the protocol
// only when they exist. This makes them, creates READY_FILE, and keeps the
// display open until it is stopped or the display goes, as Xvfb forgets its
// atoms whenever its last client leaves.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc != 2 && ! (argc == 3 && std::strcmp (argv[1], "--hold-atoms") == 0))
    {
        std::fputs ("usage: close-window WINDOW_ID | --hold-atoms READY_FILE\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "close-window: cannot open display '%s'\n", std::getenv ("DISPLAY") ? std::getenv ("DISPLAY") : "");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);
    XSync (display, False);

    if (std::strcmp (argv[1], "--hold-atoms") == 0)
    {
        FILE* ready = std::fopen (argv[2], "w");
        if (ready == nullptr || std::fclose (ready) != 0)
        {
            std::fprintf (stderr, "close-window: cannot create %s\n", argv[2]);
            return 1;
        }
        XEvent event;
        for (;;)
            XNextEvent (display, &event);   // Xlib ends the program when the display goes
    }

    const Window window = Window (std::strtoul (argv[1], nullptr, 0));

    Atom* offered = nullptr;
    int count = 0;
    bool takesPart = false;
    if (XGetWMProtocols (display, window, &offered, &count) != 0)
    {
        for (int i = 0; i < count; ++i)
            takesPart = takesPart || offered[i] == deleteWindow;
        XFree (offered);
    }
    if (! takesPart)
    {
        std::fprintf (stderr, "close-window: window %s does not offer WM_DELETE_WINDOW\n", argv[1]);
        XCloseDisplay (display);
        return 1;
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long (deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
    XSync (display, False);
    XCloseDisplay (display);
    if (! sent)
    {
        std::fputs ("close-window: the server did not take the message\n", stderr);
        return 1;
    }
    return 0;
}
