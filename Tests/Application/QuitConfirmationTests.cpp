// Quitting while a unit is being written asks first: one question at a time,
// "Keep updating" (Escape, or Return on it) goes on, only "Quit anyway"
// quits; an idle window quits without asking. The person's own keys and
// clicks on the real window are the end-to-end tests'.

#include "Application/MainWindow.h"

#include "MainPanel/MainComponentTestAccess.h"
#include "SimulatorHarness.h"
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

// The window asks while its panel's run is under way, between two units too,
// and from the question on no further unit is erased; "Keep updating" lets
// the run go on; an idle window quits at once. The engine runs on the
// panel's unit worker, as in the program; the test steps it.
TEST (QuitConfirmation, TheWindowAsksWhileARunIsUnderWay)
{
    PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA008, 1, 0x01000007),
                                             PlatformTest::Unit ("b", 0xA008, 1, 0x01000007) });
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", UnitWorker::Pace::WhenTold };
    MainComponentTestAccess panel (window.Panel());
    const auto sync = [&panel] { panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {}); };
    sync();
    ASSERT_EQ (panel.shown().units.size(), 2u);

    EXPECT_FALSE (window.AskBeforeQuitting()) << "idle: the program quits at once";
    EXPECT_FALSE (window.QuitQuestion().IsAsking());
    window.Panel().ResumeRuns();   // the program would have gone; the test goes on

    window.Panel().StartUpdates();
    sync();
    ASSERT_EQ (panel.shown().state, EngineState::Erasing);
    EXPECT_TRUE (window.AskBeforeQuitting());
    ASSERT_TRUE (window.QuitQuestion().IsAsking());
    EXPECT_EQ (window.QuitQuestion().Dialog()->getDescription(), QuitConfirmation::unitAtWorkText);

    // The unit at work finishes; the next one waits for the answer.
    for (int i = 0; i < 5000 && panel.shown().state != EngineState::Paused; ++i)
        panel.Tick();
    ASSERT_EQ (panel.shown().state, EngineState::Paused);
    EXPECT_EQ (daemon.Listing ("b")["state"].toString(), "idle");
    EXPECT_EQ (window.QuitQuestion().Dialog()->getDescription(), QuitConfirmation::betweenUnitsText)
        << "the open question says so once no unit is written";
    EXPECT_TRUE (window.AskBeforeQuitting()) << "between two units too";
    EXPECT_EQ (CountAlertWindows(), 1);

    // "Keep updating" lets the run go on; asked between the units, the
    // question says that quitting then writes nothing.
    window.QuitQuestion().Dialog()->getButton (QuitConfirmation::keepUpdating)->triggerClick();
    ASSERT_TRUE (DeliverUntil ([&] { return ! window.QuitQuestion().IsAsking(); }));
    EXPECT_TRUE (window.AskBeforeQuitting());
    ASSERT_TRUE (window.QuitQuestion().IsAsking());
    EXPECT_EQ (window.QuitQuestion().Dialog()->getDescription(), QuitConfirmation::betweenUnitsText);
    window.QuitQuestion().Dialog()->getButton (QuitConfirmation::keepUpdating)->triggerClick();
    ASSERT_TRUE (DeliverUntil ([&] { return ! window.QuitQuestion().IsAsking(); }));
    for (int i = 0; i < 5000 && panel.shown().InRun(); ++i)
        panel.Tick();
    EXPECT_EQ (panel.deviceLabel().getText(), "2 of 2 units updated.\n");
    EXPECT_FALSE (window.AskBeforeQuitting());
}

// The last unit of a run finishes while the question is open: the question
// says that quitting is safe now.
TEST (QuitConfirmation, TheQuestionSaysWhenTheRunHasFinished)
{
    PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA008, 1, 0x01000007) });
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", UnitWorker::Pace::WhenTold };
    MainComponentTestAccess panel (window.Panel());
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});

    window.Panel().StartUpdates();
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
    ASSERT_TRUE (window.AskBeforeQuitting());
    EXPECT_EQ (window.QuitQuestion().Dialog()->getDescription(), QuitConfirmation::unitAtWorkText);
    for (int i = 0; i < 5000 && panel.shown().InRun(); ++i)
        panel.Tick();
    ASSERT_FALSE (panel.shown().InRun());
    ASSERT_TRUE (window.QuitQuestion().IsAsking());
    EXPECT_EQ (window.QuitQuestion().Dialog()->getDescription(), QuitConfirmation::finishedText);
    window.QuitQuestion().Dialog()->getButton (QuitConfirmation::keepUpdating)->triggerClick();
    ASSERT_TRUE (DeliverUntil ([&] { return ! window.QuitQuestion().IsAsking(); }));
}
}
