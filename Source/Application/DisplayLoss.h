#pragma once

// What happens when the window's connection to the display breaks (the X
// server ends or crashes, a remote session drops). Xlib then calls its I/O
// error handler and ends the process with exit() as soon as the handler
// returns: JUCE's own handler only stops the message loop, so the program
// used to end mid-update with status 1 and no word, its static objects
// destroyed under the unit worker's feet. Taken over, the handler calls
// `onLoss` on the thread that met the broken connection (the message
// thread), which must end the process itself: nothing of the window may be
// touched any more, and no X call made. A second thread meeting the broken
// connection meanwhile waits for that end.
//
// Installed once the display is open (JUCE installs its handler as it opens
// the display); on macOS the window server's end arrives as the system's
// request to terminate, which the application handles, and this does nothing.
namespace DisplayLoss
{
// Opens the display now if JUCE has not, so that the handler is in place
// before any window exists. False when there is no display library loaded.
bool TakeOver (void (*onLoss)());
}
