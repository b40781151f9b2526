#include "Application/VRXUpdaterApplication.h"

#include "Application/ApplicationInfo.h"
#include "Application/DisplayCheck.h"
#include "Application/MainWindow.h"

#include <cstdio>

VRXUpdaterApplication::VRXUpdaterApplication() = default;

// Out of line: the window's class is complete only here.
VRXUpdaterApplication::~VRXUpdaterApplication() = default;

const juce::String VRXUpdaterApplication::getApplicationName()
{
    return ApplicationInfo::name;
}

const juce::String VRXUpdaterApplication::getApplicationVersion()
{
    return ApplicationInfo::version;
}

bool VRXUpdaterApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void VRXUpdaterApplication::initialise (const juce::String&)
{
    if (! DisplayCheck::HasDisplay())
    {
        std::fprintf (stderr, "%s\n", DisplayCheck::NoDisplayMessage().c_str());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Any window held before goes first, so its settings are saved before the
    // new one reads them.
    mainWindow.reset();
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VRXUpdaterApplication::shutdown()
{
    mainWindow.reset();
    quitSignals.reset();
}

void VRXUpdaterApplication::anotherInstanceStarted (const juce::String&)
{
}

void VRXUpdaterApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr && mainWindow->AskBeforeQuitting())
        return;
    quit();
}
