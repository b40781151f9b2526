// Quitting while a unit is being written asks first: one question at a time,
// "Keep updating" (Escape, or Return on it) goes on, only "Quit anyway"
// quits; an idle window quits without asking. The person's own keys and
// clicks on the real window are the end-to-end tests'.

#include "Application/MainWindow.h"

#include "MainPanel/MainComponentTestAccess.h"
#include "TemporaryHome.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using MessageLoop::DeliverUntil;

int CountAlertWindows()
{
    int count = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        count += dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr;
    return count;
}

TEST (QuitConfirmation, AsksOnceAndQuitsOnlyWhenTold)
{
    int quits = 0;
    QuitConfirmation question ([&] { ++quits; });

    question.Ask();
    question.Ask();
    ASSERT_TRUE (question.IsAsking());
    EXPECT_EQ (CountAlertWindows(), 1);
    juce::AlertWindow& dialog = *question.Dialog();
    EXPECT_EQ (dialog.getName(), "Update under way");
    ASSERT_EQ (dialog.getNumButtons(), 2);
    EXPECT_EQ (dialog.getButton (0)->getButtonText(), "Keep updating");
    EXPECT_EQ (dialog.getButton (1)->getButtonText(), "Quit anyway");
    EXPECT_TRUE (dialog.isCurrentlyModal());

    // Keys as the window system delivers them to the activated dialog:
    // Escape answers "Keep updating", and so does Return, which presses the
    // focused button; Tab moves on to "Quit anyway", which Return then presses.
    const struct
    {
        std::vector<int> keys;
        int quits;
    } answers[] = { { { juce::KeyPress::escapeKey }, 0 },
                    { { juce::KeyPress::returnKey }, 0 },
                    { { juce::KeyPress::tabKey, juce::KeyPress::escapeKey }, 0 },
                    { { juce::KeyPress::tabKey, juce::KeyPress::returnKey }, 1 } };
    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.keys.size());
        question.Ask();
        auto* peer = question.Dialog()->getPeer();
        peer->handleFocusGain();
        EXPECT_TRUE (question.Dialog()->getButton ("Keep updating")->hasKeyboardFocus (false));
        for (const int key : answer.keys)
            EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (key)));
        ASSERT_TRUE (DeliverUntil ([&] { return ! question.IsAsking(); }));
        EXPECT_EQ (quits, answer.quits);
        EXPECT_EQ (CountAlertWindows(), 0);
    }

    question.Ask();
    question.Dialog()->getButton ("Quit anyway")->triggerClick();
    ASSERT_TRUE (DeliverUntil ([&] { return ! question.IsAsking(); }));
    EXPECT_EQ (quits, 2);
}

// The window asks while its panel's run is under way, between two units
// too, and holds every further unit meanwhile; an idle window quits at once.
TEST (QuitConfirmation, TheWindowAsksWhileARunIsUnderWay)
{
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", MainComponent::Hosting::MessageThread };
    MainComponentTestAccess panel (window.Panel());

    EXPECT_FALSE (window.AskBeforeQuitting());
    EXPECT_FALSE (window.QuitQuestion().IsAsking());
    window.Panel().ResumeRuns();
    for (const EngineState state : { EngineState::Erasing, EngineState::Programming, EngineState::Finalising,
                                     EngineState::Examining, EngineState::Paused })
    {
        panel.engineState() = state;
        EXPECT_TRUE (window.AskBeforeQuitting());
        EXPECT_TRUE (window.QuitQuestion().IsAsking());
        EXPECT_TRUE (panel.runsHeld()) << "no next unit is started while the user is asked";
    }
    EXPECT_EQ (CountAlertWindows(), 1);

    // "Keep updating" lets the run go on.
    window.QuitQuestion().Dialog()->getButton (QuitConfirmation::keepUpdating)->triggerClick();
    ASSERT_TRUE (DeliverUntil ([&] { return ! window.QuitQuestion().IsAsking(); }));
    EXPECT_FALSE (panel.runsHeld());
    panel.engineState() = EngineState::Idle;
}
}
