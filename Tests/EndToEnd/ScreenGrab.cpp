// Saves what the X server shows, as a person would see it, into a PNG file:
// the whole screen, or one window and what lies over it.
//   screen-grab [--drawn] OUT.png [WINDOW_ID]
// WINDOW_ID as xdotool prints it (decimal) or in hexadecimal with 0x. With
// --drawn it writes nothing and ends with status 3 while what it grabs is
// all of one colour: a window mapped but not yet painted.

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    const bool onlyDrawn = argc > 1 && std::strcmp (argv[1], "--drawn") == 0;
    if (onlyDrawn)
    {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3)
    {
        std::fputs ("usage: screen-grab [--drawn] OUT.png [WINDOW_ID]\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "screen-grab: cannot open display '%s'\n", std::getenv ("DISPLAY") ? std::getenv ("DISPLAY") : "");
        return 1;
    }

    const Window root = DefaultRootWindow (display);
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    XWindowAttributes attributes {};
    if (argc == 3)
    {
        const Window window = Window (std::strtoul (argv[2], nullptr, 0));
        Window child = 0;
        if (XGetWindowAttributes (display, window, &attributes) == 0
            || ! XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child))
        {
            std::fprintf (stderr, "screen-grab: no window %s\n", argv[2]);
            return 1;
        }
    }
    else
        XGetWindowAttributes (display, root, &attributes);
    width = unsigned (attributes.width);
    height = unsigned (attributes.height);

    // Read from the root window, so that whatever lies over the window shows too.
    XImage* grabbed = XGetImage (display, root, x, y, width, height, AllPlanes, ZPixmap);
    if (grabbed == nullptr)
    {
        std::fputs ("screen-grab: the server gave no image\n", stderr);
        return 1;
    }

    juce::Image picture (juce::Image::RGB, int (width), int (height), false);
    bool oneColour = true;
    const unsigned long first = XGetPixel (grabbed, 0, 0);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column)
        {
            const unsigned long pixel = XGetPixel (grabbed, int (column), int (row));
            oneColour = oneColour && pixel == first;
            picture.setPixelAt (int (column), int (row),
                                juce::Colour (uint8_t ((pixel & grabbed->red_mask) >> 16), uint8_t ((pixel & grabbed->green_mask) >> 8),
                                              uint8_t (pixel & grabbed->blue_mask)));
        }
    XDestroyImage (grabbed);
    XCloseDisplay (display);
    if (onlyDrawn && oneColour)
        return 3;

    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, stream))
    {
        std::fprintf (stderr, "screen-grab: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
