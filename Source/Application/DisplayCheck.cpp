/*
 * Asks JUCE for its primary display, which is null when there is none, and words the failure
 * message from the DISPLAY variable.
 */
#include "Application/DisplayCheck.h"

#include "Application/ApplicationInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace DisplayCheck
{
bool HasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::string NoDisplayMessage()
{
    const char* display = std::getenv ("DISPLAY");
    // An empty DISPLAY counts as unset; DISPLAY=:1 gives: the display ":1".
    const std::string tried = display != nullptr && *display != '\0'
                                ? std::string ("the display \"") + display + "\""
                                : std::string ("the default display \":0.0\" (DISPLAY is not set)");
    return std::string (ApplicationInfo::name) + " needs a graphical display and could not open " + tried + ".";
}
}
