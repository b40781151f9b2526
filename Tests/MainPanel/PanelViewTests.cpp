// The panel as the engine's view: it shows what the engine asks for, every
// line, the button, the spinner and the bar; and its lines let clicks
// through to the button they lie over.

#include "PanelTestSupport.h"

#include "History/HistoryLog.h"
#include "LookAndFeel/VRXStatus_LAF.h"
#include "MainPanel/PanelLine.h"
#include "MainPanel/ProgressBarSlider.h"
#include "Support/PixelTestSupport.h"
#include "Support/MessageLoop.h"
#include "Support/ScopedVariable.h"

namespace
{
using namespace PanelTest;

// The engine's summary, its run and its failures all reach the widgets.
TEST (PanelView, ShowsWhatTheEngineAsksFor)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, carried) });
    auto panel = BuildPanel();
    MainComponentTestAccess access (*panel);
    EXPECT_EQ (ShownBy (access), (Shown { "1 of 2 units needs updating.", true, "", false, "", false, true, true }));

    // Stale widgets are set right by the next thing the engine shows.
    access.deviceLabel().setText ("stale", juce::dontSendNotification);
    access.busyAnimation().setVisible (true);
    panel->StartUpdates();
    access.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});   // the press reaches the worker
    EXPECT_EQ (access.statusLabel().getText(), "Initializing...");
    EXPECT_TRUE (access.statusLabel().isVisible());
    EXPECT_TRUE (access.busyAnimation().isVisible());
    // No bus here, so the version line says the machine may sleep: the
    // spinner stays clear of it and of the status line.
    EXPECT_EQ (access.versionLabel().getText(), "This computer may sleep during the update: keep it awake.");
    for (juce::Label* line : { &access.versionLabel(), &access.statusLabel() })
        EXPECT_FALSE (access.busyAnimation().getBounds().intersects (line->getBounds())) << line->getName();
    EXPECT_FALSE (access.updateAllButton().isVisible());
    EXPECT_EQ (access.deviceLabel().getText(), "1 of 2 units needs updating.");

    // The tick reaches the engine: the unit's name comes on the device line.
    access.Tick();
    EXPECT_EQ (access.deviceLabel().getText(), "VRX-a");
    EXPECT_EQ (access.infoLabel().getText(), "Installs FW version 2.0.1 (build 3)");
}

// While a unit is programmed the panel shows how far it is, in percent,
// beside the bar and clear of the lines above and below: the words a screen
// reader gets as the bar's value. The percentage comes and goes with the bar.
TEST (PanelView, ShowsTheProgressInPercentBesideTheBar)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    auto panel = BuildPanel();
    MainComponentTestAccess access (*panel);
    EXPECT_FALSE (access.progressLabel().isVisible());

    panel->StartUpdates();
    for (int tick = 0; tick < 5000 && ! (access.progressSlider().isVisible() && access.progressSlider().getValue() > 0.42); ++tick)
        access.Tick();
    ASSERT_TRUE (access.progressSlider().isVisible());
    const juce::String percent = juce::String (juce::roundToInt (access.progressSlider().getValue() * 100.0)) + " %";
    EXPECT_TRUE (access.progressLabel().isVisible());
    EXPECT_EQ (access.progressLabel().getText(), percent);
    auto* bar = dynamic_cast<ProgressBarSlider*> (&access.progressSlider());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getTextFromValue (bar->getValue()), percent) << "what a screen reader hears";

    const juce::Image image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    const auto ink = [&image] (const juce::Component& widget) {
        return PixelTest::boundsOfPixels (image, widget.getBounds(), PixelTest::isWhiteInk);
    };
    const auto shown = ink (access.progressLabel());
    ASSERT_FALSE (shown.isEmpty());
    EXPECT_GT (shown.getX(), access.progressSlider().getRight()) << "beside the bar, not on it";
    EXPECT_LT (shown.getRight(), 395) << "inside the faceplate";
    EXPECT_TRUE (shown.getY() >= access.progressSlider().getY() - 1 && shown.getBottom() <= access.progressSlider().getBottom() + 1)
        << "on the bar's row: " << shown.toString();
    for (juce::Label* line : { &access.versionLabel(), &access.statusLabel() })
    {
        ASSERT_TRUE (line->isVisible()) << line->getName();
        EXPECT_FALSE (ink (*line).intersects (shown)) << line->getName();
    }

    for (int tick = 0; tick < 5000 && access.progressSlider().isVisible(); ++tick)
        access.Tick();
    EXPECT_EQ (access.statusLabel().getText(), "Finalizing...");
    EXPECT_FALSE (access.progressLabel().isVisible());
}

// The panel's lines lie over the UPDATE button; clicks anywhere on the
// button reach it, its top rows too, whichever lines are shown.
TEST (PanelView, TheLinesLetClicksThroughToTheButton)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    auto panel = BuildPanel();
    MainComponentTestAccess access (*panel);
    panel->setVisible (true);
    for (juce::Label* label : { &access.versionLabel(), &access.statusLabel(), &access.messageLabel(), &access.deviceLabel() })
    {
        label->setText ("over the button", juce::dontSendNotification);
        label->setVisible (true);
    }
    const auto bounds = access.updateAllButton().getBounds();
    for (int y = bounds.getY(); y < bounds.getBottom(); y += 3)
        for (int x = bounds.getX(); x < bounds.getRight(); x += 7)
            ASSERT_EQ (panel->getComponentAt (x, y), &access.updateAllButton()) << x << ", " << y;
}

// A run of the window lands in the history of updates, as one of the command
// line does.
TEST (PanelView, ARunOfTheWindowIsInTheHistory)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, carried) });
    auto panel = BuildPanel();
    const HistoryLog history (HistoryLog::DefaultFile());
    const size_t before = history.Read().entries.size();

    panel->StartUpdates();
    MainComponentTestAccess (*panel).OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});

    const auto entries = history.Read().entries;
    ASSERT_EQ (entries.size(), before + 1);
    EXPECT_EQ (entries.back()["source"].toString(), "window");
    EXPECT_EQ (entries.back()["uid"].toString(), "VRX-a");
    EXPECT_EQ (entries.back()["outcome"].toString(), "up to date");
}

// A journal that cannot be kept (the state folder is a file) holds up no
// update, and the quiet line says so from the run's first record on, and
// after the run.
TEST (PanelView, AnUpdateThatIsNotRecordedSaysSo)
{
    PlatformTest::TemporaryFolder folder;
    const juce::File notAFolder = juce::File (folder.path).getChildFile ("state");
    ASSERT_TRUE (notAFolder.replaceWithText ("not a folder"));
    const ScopedVariable state ("XDG_STATE_HOME", notAFolder.getFullPathName().toStdString());
    UnitDescription unit = Unit ("a", 0xA008, 1, 0x01000007);
    unit.timing.erase = std::chrono::hours (1);   // until the test moves the units' clock on
    SimulatorHarness daemon ({ unit });
    MainComponent panel ([] { return MainComponent::CreateDriverClient (std::chrono::milliseconds (1)); });
    MainComponentTestAccess access (panel);
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.deviceLabel().getText() == "1 unit needs updating."; },
                                            std::chrono::seconds (30)))
        << access.deviceLabel().getText();

    const std::string said = std::string (MainComponent::notRecorded) + "cannot make the folder "
                             + notAFolder.getChildFile ("VRX Updater").getFullPathName().toStdString();
    panel.StartUpdates();
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.versionLabel().getText().toStdString() == said; },
                                            std::chrono::seconds (30)))
        << access.versionLabel().getText();
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.statusLabel().getText() == "Initializing..."; },
                                            std::chrono::seconds (30)))
        << access.statusLabel().getText();
    EXPECT_EQ (access.versionLabel().getText().toStdString(), said) << "said while the unit is erased";
    EXPECT_TRUE (access.versionLabel().isVisible());

    daemon.AdvanceClock (std::chrono::hours (1));
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.deviceLabel().getText() == "1 of 1 unit updated.\n"; },
                                            std::chrono::seconds (30)))
        << access.deviceLabel().getText();
    EXPECT_EQ (access.versionLabel().getText().toStdString(), said);
    EXPECT_TRUE (access.versionLabel().isVisible());
}

// With the engine on a unit worker the panel is painted at once, before any
// unit has answered, and shows the worker's snapshots as they come: the
// summary once the slow unit has been scanned, then a whole run.
TEST (PanelView, OnAUnitWorkerNoUnitHoldsUpThePanel)
{
    UnitDescription slow = Unit ("a", 0xA116, 2, 0x02000100);
    slow.faults.replyDelayMs = 100;
    SimulatorHarness daemon ({ slow });
    MainComponent panel ([] { return MainComponent::CreateDriverClient (std::chrono::milliseconds (1)); });
    MainComponentTestAccess access (panel);
    EXPECT_EQ (access.deviceLabel().getText(), MainComponent::lookingForUnits);
    EXPECT_TRUE (access.deviceLabel().isVisible());
    EXPECT_FALSE (access.updateAllButton().isVisible());

    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.deviceLabel().getText() == "1 unit needs updating."; },
                                            std::chrono::seconds (30)))
        << access.deviceLabel().getText();
    ASSERT_EQ (daemon.Control (ControlCommand::ClearFaults, "a"), "");
    panel.StartUpdates();
    EXPECT_TRUE (panel.IsUpdatingUnit()) << "from the press on, before the worker has run it";
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.deviceLabel().getText() == "1 of 1 unit updated.\n"; },
                                            std::chrono::seconds (30)))
        << access.deviceLabel().getText();
    EXPECT_EQ (access.messageLabel().getText(), "Power-cycle VRX-a to start its new firmware.");
    EXPECT_FALSE (panel.IsUpdatingUnit());
}

// A mode chosen in the menu reaches the worker after the panel last showed
// the standard update: UPDATE pressed meanwhile erases nothing unasked, and
// says so. (Once the panel shows the reset, UPDATE asks first: the window's
// keyboard tests answer that question.)
TEST (PanelView, UpdatePressedBeforeAModeChangeIsShownStartsNothingUnasked)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    MainComponent panel ([] { return MainComponent::CreateDriverClient (std::chrono::milliseconds (1)); });
    MainComponentTestAccess access (panel);
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] { return access.deviceLabel().getText() == "1 unit needs updating."; }));

    ASSERT_TRUE (panel.SelectFactoryReset());
    panel.StartUpdates();
    EXPECT_FALSE (panel.ConsentQuestion().IsAsking()) << "the panel still shows the standard update";
    ASSERT_TRUE (MessageLoop::DeliverUntil ([&] {
        return access.statusLabel().getText() == "Nothing was started: the mode changed meanwhile. Press UPDATE again.";
    })) << access.statusLabel().getText();
    EXPECT_EQ (daemon.Listing ("a")["state"].toString(), "idle");
    EXPECT_EQ (access.deviceLabel().getText(), "Unit will be restored to factory default.");
}
}

namespace
{
// A long failure keeps the words' size: it wraps onto the lines the line
// holds, and what then does not fit is cut, said whole by the tooltip and to
// a screen reader.
TEST (PanelLineFit, WrapsThenCutsAndSaysTheRestInTheTooltip)
{
    const juce::String longFailure = "tiny.hex failed on VRX-A116-0002: the unit did not accept the firmware when finalizing: "
                                     "error (00020000). It will start its factory firmware: press UPDATE to install "
                                     "2.0.1 (build 3) on it.";
    const struct
    {
        const char* name;
        juce::String text;
        int height;
        bool cut;
    } cases[] = {
        { "ShortOnOneLine", "Initializing...", 20, false },
        { "TwoLinesInTwoLinesOfRoom", "VRX-A008-0001: the unit went away while it was written. VRX-A116-0003 is in use.", 39, false },
        { "LongerThanTheRoom", longFailure, 39, true },
        { "LongerThanOneLine", longFailure, 20, true },
    };
    VRXStatus_LAF look;
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        PanelLine line ("statusLabel", row.text, PanelLine::Changes::silent);
        line.setLookAndFeel (&look);
        line.setBounds (0, 0, 388, row.height);
        EXPECT_EQ (line.IsCut(), row.cut);
        EXPECT_EQ (line.getTooltip(), row.cut ? row.text : juce::String());
        auto handler = line.createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), row.text);
        EXPECT_EQ (handler->getHelp(), row.cut ? row.text : juce::String());
        line.setLookAndFeel (nullptr);
    }
}
}
