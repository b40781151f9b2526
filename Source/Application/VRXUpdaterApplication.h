#pragma once

#include "Application/QueuedWindowEvents.h"
#include "Application/QuitSignals.h"
#include "Update/UnitWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The root of the program: opens the one main window once JUCE is ready and
// destroys it when the message loop has ended. Every quit request (the
// window's close button, the Quit menu item, Ctrl+Q, SIGINT, SIGTERM, the system)
// comes to systemRequestedQuit, which holds it back with a question while a
// unit is being written, and otherwise ends the loop; destroying the window
// saves its settings.
//
// However the program ends, the unit worker ends first, before any window
// goes: the unit at work is finished (or fails) and recorded, no further
// unit starts. When the program ends without a quit the user confirmed (the
// display went away, the system ended it mid-update) or without a unit that
// stopped answering, one line on standard error says what became of the unit.
class VRXUpdaterApplication final : public juce::JUCEApplication
{
public:
    class MainWindow;

    VRXUpdaterApplication();
    ~VRXUpdaterApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // Watched by the main window's menu bar model and keys; the main window
    // registers the menu items' commands, Quit (Ctrl+Q) among them.
    juce::ApplicationCommandManager& GetCommandManager() noexcept { return commandManager; }

    // The connection to the display broke: the unit at work is finished on
    // the worker, the line is written, and the process ends (status 1)
    // without touching a window.
    [[noreturn]] void EndWithoutDisplay();

private:
    // Ends the worker, once; a worker stuck in a call ends the process at once.
    void FinishWorker (const char* cause);

    juce::ApplicationCommandManager commandManager;
    bool workerFinished = false;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<QueuedWindowEvents> queuedWindowEvents;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRXUpdaterApplication)
};
