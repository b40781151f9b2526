#pragma once

#include <string>

// Whether JUCE reached a graphical display. Without one JUCE has no screen to
// place a window on and the first window crashes the program, so the program
// checks first and leaves with a message instead.
namespace DisplayCheck
{
bool HasDisplay();

// The one line that says why the program cannot run: the display it tried
// ($DISPLAY, or JUCE's default ":0.0" when that is unset).
std::string NoDisplayMessage();
}
