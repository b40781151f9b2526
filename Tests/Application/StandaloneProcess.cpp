// Makes the test process a stand-alone JUCE application before JUCE starts,
// as the program's entry point does: JUCE then sets up the window system as
// it does for the program, with X error handlers that ignore the harmless
// errors a bare X server without a window manager reports. Without them,
// Xlib ends the process at the first window.

#include "Application/VRXUpdaterApplication.h"

namespace
{
juce::JUCEApplicationBase* createApplication()
{
    return new VRXUpdaterApplication();
}

const bool standalone = []
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return true;
}();
}
