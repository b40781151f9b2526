#include "Application/VRXUpdaterApplication.h"

#include "Application/ApplicationInfo.h"
#include "Application/DisplayCheck.h"
#include "Application/DisplayLoss.h"
#include "Application/MainWindow.h"
#include "Update/EndingWords.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void OnDisplayLost()
{
    if (auto* app = dynamic_cast<VRXUpdaterApplication*> (juce::JUCEApplication::getInstance()))
        app->EndWithoutDisplay();
    std::fprintf (stderr, "VRXUpdater: %s.\n", EndingWords::displayLost);
    std::_Exit (1);
}

[[noreturn]] void EndNow (const std::string& line)
{
    std::fprintf (stderr, "%s\n", line.c_str());
    std::fflush (stderr);
    std::_Exit (1);
}
}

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
    // Before the window and its worker: a display lost from here on ends
    // the program through EndWithoutDisplay, never through exit().
    DisplayLoss::TakeOver (OnDisplayLost);
    // No click may wait unseen in the window system's queue.
    queuedWindowEvents = std::make_unique<QueuedWindowEvents>();
    workerFinished = false;
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VRXUpdaterApplication::shutdown()
{
    // The worker first, while every window stands: a quit the user confirmed
    // comes here with no run under way; the system's end of the program may
    // come in the middle of one, whose unit at work is finished first.
    FinishWorker (mainWindow != nullptr && mainWindow->Panel().QuitConfirmed() ? EndingWords::quitAsked
                                                                                 : EndingWords::endedBySystem);
    mainWindow.reset();
    queuedWindowEvents.reset();
    quitSignals.reset();
}

void VRXUpdaterApplication::FinishWorker (const char* cause)
{
    if (workerFinished || mainWindow == nullptr)
        return;
    const UnitWorker::Ending ending = mainWindow->Panel().FinishWorker();
    workerFinished = true;
    if (ending.stuck)
        EndNow (EndingWords::Line (ending.runUnderWay ? cause : EndingWords::quitAsked, ending));
    if (ending.runUnderWay)
        std::fprintf (stderr, "%s\n", EndingWords::Line (cause, ending).c_str());
}

void VRXUpdaterApplication::EndWithoutDisplay()
{
    if (workerFinished || mainWindow == nullptr)
        EndNow (EndingWords::Line (EndingWords::displayLost, {}));
    const UnitWorker::Ending ending = mainWindow->Panel().FinishWorker();
    workerFinished = true;
    EndNow (EndingWords::Line (EndingWords::displayLost, ending));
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
