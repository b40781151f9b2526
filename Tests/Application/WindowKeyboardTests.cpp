// The main window and the About box from the keyboard, as the window system
// delivers keys and focus to them (through the windows' peers): UPDATE takes
// the focus and shows its ring, Space and Return press it, Tab leaves it
// there, Ctrl+O opens the file dialog, F10 and Alt+F the File menu; the
// About box closes on Escape and Ctrl+W, and its link opens on Return only
// while it has the focus.

#include "Application/AboutBox.h"
#include "Application/MainWindow.h"

#include "LookAndFeel/FocusRing.h"
#include "MainPanel/MainComponentTestAccess.h"
#include "SimulatorHarness.h"
#include "TemporaryHome.h"
#include "History/HistoryLog.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using PlatformTest::SimulatorHarness;
using PlatformTest::Unit;

using MessageLoop::Deliver;
using MessageLoop::DeliverUntil;

bool AnyFileDialogOpen()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
            return true;
    return false;
}

// Units that need updating, so that UPDATE is offered; the window as the
// program opens it, activated as the window system activates it: JUCE
// focuses the window, which hands the focus on to UPDATE.
struct KeyboardRig
{
    KeyboardRig()
    {
        // The worker takes no step of its own but the test's.
        panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
        Deliver();
        window.getPeer()->handleFocusGain();
        Deliver();
    }

    ~KeyboardRig()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        Deliver();
    }

    bool Press (const juce::KeyPress& key)
    {
        const bool used = window.getPeer()->handleKeyPress (key);
        Deliver();
        Sync();
        return used;
    }

    // What was posted to the panel's worker has run and is shown.
    void Sync()
    {
        panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
        Deliver();
    }

    SimulatorHarness daemon { { Unit ("a008", 0xA008, 1, 0x01000007), Unit ("a116", 0xA116, 2, 0x02000103) } };
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", UnitWorker::Pace::WhenTold };
    MainComponentTestAccess panel { window.Panel() };
};

class WindowKeyboard : public testing::Test
{
protected:
    bool Press (const juce::KeyPress& key) { return rig.Press (key); }

    juce::Colour PanelPixel (juce::Point<int> at)
    {
        auto& shown = rig.window.Panel();
        return shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f).getPixelAt (at.x, at.y);
    }

    KeyboardRig rig;
    VRXUpdaterApplication::MainWindow& window = rig.window;
    MainComponentTestAccess& panel = rig.panel;
};

TEST_F (WindowKeyboard, UpdateHasTheFocusAndItsRingAndTabLeavesItThere)
{
    juce::Button& update = panel.updateAllButton();
    ASSERT_TRUE (update.isShowing() && update.isEnabled());
    EXPECT_TRUE (update.hasKeyboardFocus (false));

    // The ring: the button's green, three pixels outside its outline; none without the focus.
    const juce::Point<int> onTheRing { update.getX() + update.getWidth() / 2, update.getY() - 3 };
    EXPECT_EQ (PanelPixel (onTheRing).getGreen(), 0xa8) << PanelPixel (onTheRing).toDisplayString (true);

    for (const bool backwards : { false, true })
    {
        EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::tabKey, backwards ? juce::ModifierKeys::shiftModifier : 0, 0)));
        EXPECT_TRUE (update.hasKeyboardFocus (false)) << backwards;
    }

    window.grabKeyboardFocus();   // the focus elsewhere in the window...
    EXPECT_FALSE (update.hasKeyboardFocus (false));
    EXPECT_NE (PanelPixel (onTheRing).getGreen(), 0xa8);
    Deliver();                    // ...comes back to the button it offers
    EXPECT_TRUE (update.hasKeyboardFocus (false));
}

// A mode or a unit chosen with the pointer: the click gave the menu's own
// window the keyboard focus, and the main window lost it; the menu has gone
// by the time the command runs. UPDATE has the focus again once it is
// offered, each time. (The end-to-end tests choose with the pointer where
// no window manager hands the focus back.)
TEST_F (WindowKeyboard, UpdateHasTheFocusAgainAfterAModeOrAUnitIsChosenFromTheMenu)
{
    juce::Button& update = panel.updateAllButton();
    const int secondUnit = VRXUpdaterApplication::MainWindow::firstUnitItemId + 1;
    for (const int command : { (int) VRXUpdaterApplication::MainWindow::factoryResetItemId, secondUnit,
                               (int) VRXUpdaterApplication::MainWindow::tb3UpgradeItemId,
                               (int) VRXUpdaterApplication::MainWindow::standardUpdateItemId })
    {
        SCOPED_TRACE (command);
        {
            juce::Component menuWindow;
            menuWindow.setBounds (10, 10, 60, 60);
            menuWindow.addToDesktop (0);
            menuWindow.setVisible (true);
            // Once the window system shows it, it takes the focus.
            ASSERT_TRUE (DeliverUntil ([&] {
                menuWindow.toFront (true);
                return ! window.getPeer()->isFocused();
            })) << "the menu's window took the focus";
        }
        window.getPeer()->handleFocusLoss();
        Deliver();
        ASSERT_FALSE (update.hasKeyboardFocus (false));

        window.menuItemSelected (command, 0);
        rig.Sync();
        EXPECT_TRUE (DeliverUntil ([&] { return update.isShowing() && update.hasKeyboardFocus (false); }));
    }
    EXPECT_EQ (panel.deviceLabel().getText(), "1 of 2 units needs updating.");
}

// The TB3 upgrade of a bench of eight units asks about them as a list, each
// unit whole on a line of its own inside the question's window; a picture
// of it is kept with the build.
TEST (WindowQuestions, TheTb3UpgradeOfEightUnitsListsThem)
{
    std::vector<UnitDescription> bench;
    for (int i = 1; i <= 8; ++i)
        bench.push_back (Unit ("u" + std::to_string (i), 0xA008, 1, 0x01000007));
    SimulatorHarness daemon { bench };
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", UnitWorker::Pace::WhenTold };
    MainComponentTestAccess panel { window.Panel() };
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
    window.menuItemSelected (VRXUpdaterApplication::MainWindow::tb3UpgradeItemId, 0);
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
    Deliver();

    window.Panel().StartUpdates();
    Question& question = window.Panel().ConsentQuestion();
    ASSERT_TRUE (question.IsAsking());
    juce::AlertWindow& dialog = *question.Dialog();
    const juce::String text = dialog.getDescription();
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE (text.contains ("VRX-u" + juce::String (i))) << text;
    EXPECT_GE (juce::StringArray::fromLines (text).size(), 8) << "one unit a line: " << text;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_TRUE (screen.contains (dialog.getScreenBounds())) << dialog.getScreenBounds().toString();

    const juce::File folder (VRX_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("tb3-question-eight-units.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (dialog.createComponentSnapshot (dialog.getLocalBounds()), stream));
    dialog.getButton ("Cancel")->triggerClick();
    EXPECT_TRUE (DeliverUntil ([&] { return ! question.IsAsking(); }));
}

TEST (WindowKeys, SpaceAndReturnPressUpdate)
{
    for (const int key : { (int) juce::KeyPress::spaceKey, (int) juce::KeyPress::returnKey })
    {
        SCOPED_TRACE (key);
        KeyboardRig rig;
        ASSERT_TRUE (rig.panel.updateAllButton().hasKeyboardFocus (false));

        EXPECT_TRUE (rig.Press (juce::KeyPress (key)));
        EXPECT_EQ (rig.panel.statusLabel().getText(), "Initializing...");
        EXPECT_FALSE (rig.panel.updateAllButton().isVisible());
    }
}

TEST_F (WindowKeyboard, F10OrAltFOpensTheMenuAndCtrlOTheFileDialog)
{
    for (const auto& key : { juce::KeyPress (juce::KeyPress::F10Key), juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0) })
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_TRUE (Press (key));
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        Deliver();
    }

    EXPECT_FALSE (AnyFileDialogOpen());
    EXPECT_TRUE (Press (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (AnyFileDialogOpen());
}

// The File menu ticks the mode in force; Escape, or "Standard Update",
// leaves any other mode for the standard update and its summary.
TEST_F (WindowKeyboard, TheModeInForceIsTickedAndEscapeLeavesIt)
{
    auto& window = rig.window;
    const auto ticked = [&window] {
        std::vector<int> ids;
        const auto menu = window.getMenuForIndex (0, "File");
        juce::PopupMenu::MenuItemIterator items (menu);
        while (items.next())
            if (items.getItem().isTicked && items.getItem().itemID < VRXUpdaterApplication::MainWindow::firstUnitItemId)
                ids.push_back (items.getItem().itemID);
        return ids;
    };
    const std::vector<int> standard { 2000 };
    EXPECT_EQ (ticked(), standard);

    const struct
    {
        int command;
        const char* info;
        bool leftByEscape;
    } modes[] = { { 4000, "TB3 upgrade to: 2.0.1 (build 3)", true },
                  { 5000, "Reset to Factory Default", true },
                  { 5000, "Reset to Factory Default", false } };
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (std::string (mode.info) + (mode.leftByEscape ? ", Escape" : ", the menu"));
        window.menuItemSelected (mode.command, 0);
        rig.Sync();
        EXPECT_EQ (ticked(), std::vector<int> { mode.command });
        EXPECT_EQ (rig.panel.infoLabel().getText(), mode.info);

        if (mode.leftByEscape)
            EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            window.menuItemSelected (2000, 0);
        rig.Sync();
        EXPECT_EQ (ticked(), standard);
        EXPECT_EQ (rig.panel.infoLabel().getText(), "Installs FW version 2.0.1 (build 3)");
        EXPECT_EQ (rig.panel.deviceLabel().getText(), "1 of 2 units needs updating.");
    }
}

// UPDATE in the factory-reset mode asks first, naming the unit; "Cancel"
// (the safe answer, first, and Escape's) leaves the unit as it was, "Reset"
// resets the unit named, and only that one, whatever came meanwhile.
TEST_F (WindowKeyboard, AFactoryResetIsAskedAboutFirst)
{
    auto& daemon = rig.daemon;
    auto& panel = rig.window.Panel();
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Unplug, "a116"), "");
    ASSERT_TRUE (DeliverUntil ([&] { return panel.Units().size() == 1; }));
    ASSERT_TRUE (panel.SelectFactoryReset());
    rig.Sync();
    ASSERT_TRUE (rig.panel.updateAllButton().isEnabled());

    Question& question = panel.ConsentQuestion();
    const struct
    {
        const char* answer;
        bool secondUnitMeanwhile;
        EngineState after;
    } answers[] = { { "Cancel", false, EngineState::Idle },
                    { "Reset", true, EngineState::Erasing } };
    for (const auto& answer : answers)
    {
        SCOPED_TRACE (std::string (answer.answer) + (answer.secondUnitMeanwhile ? ", a second unit meanwhile" : ""));
        EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::spaceKey)));
        ASSERT_TRUE (question.IsAsking());
        juce::AlertWindow& dialog = *question.Dialog();
        EXPECT_EQ (dialog.getName(), "Factory Reset");
        EXPECT_EQ (dialog.getDescription(), "Reset VRX-a008 to factory default? Its firmware is erased.");
        ASSERT_EQ (dialog.getNumButtons(), 2);
        EXPECT_EQ (dialog.getButton (0)->getButtonText(), "Cancel");
        EXPECT_EQ (dialog.getButton (1)->getButtonText(), "Reset");
        // The safe answer is the marked default, and wears the focus ring.
        EXPECT_TRUE (bool (dialog.getButton (0)->getProperties()[QuestionLookAndFeel::defaultAnswerProperty]));
        EXPECT_FALSE (bool (dialog.getButton (1)->getProperties()[QuestionLookAndFeel::defaultAnswerProperty]));
        if (! answer.secondUnitMeanwhile)
        {
            // A picture for a person to look at, kept with the build.
            const juce::File folder (VRX_SCREENSHOT_DIR);
            ASSERT_TRUE (folder.createDirectory());
            const auto file = folder.getChildFile ("factory-reset-question.png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (dialog.createComponentSnapshot (dialog.getLocalBounds()), stream));
        }
        rig.panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
        EXPECT_EQ (rig.panel.shown().state, EngineState::Idle) << "nothing is erased while the question is open";

        if (answer.secondUnitMeanwhile)
        {
            ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Plug, "a116"), "");
            ASSERT_TRUE (DeliverUntil ([&] { return panel.Units().size() == 2; }));
        }
        dialog.getButton (answer.answer)->triggerClick();
        ASSERT_TRUE (DeliverUntil ([&] { return ! question.IsAsking(); }));
        rig.panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
        EXPECT_EQ (rig.panel.shown().state, answer.after);
        if (answer.secondUnitMeanwhile)
        {
            EXPECT_EQ (daemon.Listing ("a116")["state"].toString(), "idle") << "the unit that came meanwhile is left alone";
            break;
        }
        // The question's window gone, the window system activates the main window again.
        rig.window.getPeer()->handleFocusGain();
        Deliver();
    }
    const auto state = daemon.Listing ("a008")["state"].toString();
    EXPECT_TRUE (state == "erasing" || state == "erased") << state;
}

// In a one-unit mode with several units attached the File menu lists them
// after the modes, the unit the mode works on ticked; choosing another makes
// the mode work on it. Otherwise the menu lists no units.
TEST_F (WindowKeyboard, TheFileMenuChoosesTheUnitOfAOneUnitMode)
{
    auto& window = rig.window;
    auto& panel = rig.panel;
    const auto unitItems = [&window] {
        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = window.getMenuForIndex (0, "File");
        juce::PopupMenu::MenuItemIterator iterator (menu);
        while (iterator.next())
            if (iterator.getItem().itemID >= VRXUpdaterApplication::MainWindow::firstUnitItemId)
                items.emplace_back (iterator.getItem().text, iterator.getItem().isTicked);
        return items;
    };
    ASSERT_EQ (window.Panel().Units().size(), 2u);
    EXPECT_TRUE (unitItems().empty()) << "the standard update works on every unit";

    window.menuItemSelected (5000, 0);
    rig.Sync();
    using Items = std::vector<std::pair<juce::String, bool>>;
    EXPECT_EQ (unitItems(), (Items { { "VRX-a008  (1.0.0 (build 7))", true }, { "VRX-a116  (2.0.1 (build 3))", false } }));

    window.menuItemSelected (VRXUpdaterApplication::MainWindow::firstUnitItemId + 1, 0);
    rig.Sync();
    EXPECT_EQ (unitItems(), (Items { { "VRX-a008  (1.0.0 (build 7))", false }, { "VRX-a116  (2.0.1 (build 3))", true } }));
    EXPECT_EQ (panel.deviceLabel().getText(), "VRX-a116 will be restored to factory default.");
    window.menuItemSelected (2000, 0);
    rig.Sync();
}

// Another application or a window manager resizing the window: it goes back
// to the panel's size, and the panel stays as it is.
TEST_F (WindowKeyboard, TheWindowKeepsThePanelsSize)
{
    const auto size = window.getBounds().withZeroOrigin();
    const auto panelBounds = window.Panel().getBounds();
    for (const auto& outside : { juce::Rectangle<int> (600, 340), juce::Rectangle<int> (300, 150) })
    {
        window.setSize (outside.getWidth(), outside.getHeight());
        Deliver();
        EXPECT_EQ (window.getBounds().withZeroOrigin(), size) << outside.toString();
        EXPECT_EQ (window.Panel().getBounds(), panelBounds) << outside.toString();
    }
}

class AboutKeyboard : public testing::Test
{
protected:
    AboutKeyboard()
    {
        AboutBoxWindow::Open (holder, &panel);
        content().SetLinkOpener ([this] (const juce::URL&) { ++opened; });
        window().getPeer()->handleFocusGain();
        Deliver();
    }

    AboutBoxWindow& window() { return *holder.GetAboutWindow(); }
    AboutBoxComponent& content() { return *dynamic_cast<AboutBoxComponent*> (window().getContentComponent()); }

    juce::Button& link()
    {
        for (auto* child : content().getChildren())
            if (auto* button = dynamic_cast<juce::HyperlinkButton*> (child))
                return *button;
        throw std::runtime_error ("no link");
    }

    void Press (const juce::KeyPress& key)
    {
        window().getPeer()->handleKeyPress (key);
        Deliver();
    }

    // A click as the window system delivers it, in the box's coordinates.
    void Click (juce::Point<int> at)
    {
        auto* peer = window().getPeer();
        const auto inPeer = window().getLocalPoint (&content(), at).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, now + 50);
        Deliver();
    }

    juce::Component panel;
    ABDestroyer holder;
    int opened = 0;
};

TEST_F (AboutKeyboard, EscapeAndCtrlWClose)
{
    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0) })
    {
        SCOPED_TRACE (key.getTextDescription());
        if (holder.GetAboutWindow() == nullptr)
            AboutBoxWindow::Open (holder, &panel);
        Press (key);
        EXPECT_EQ (holder.GetAboutWindow(), nullptr);
    }
}

// A click on the box's text, then Return: nothing opens (the link used to
// take the focus from the click). Tab gives the link the focus and its ring;
// then Return opens it.
TEST_F (AboutKeyboard, TheLinkOpensOnReturnOnlyWhileItHasTheFocus)
{
    Click ({ 200, 250 });   // the notice
    Click ({ 200, 100 });   // the logo
    Press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (opened, 0);
    EXPECT_FALSE (link().hasKeyboardFocus (false));

    Press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (link().hasKeyboardFocus (false));
    const auto picture = content().createComponentSnapshot (content().getLocalBounds(), true, 1.0f);
    const int ringY = link().getY();   // the ring's top edge, a gap above the words' box
    int ringPixels = 0;
    for (int x = 0; x < picture.getWidth(); ++x)
        ringPixels += picture.getPixelAt (x, ringY).getGreen() == 0xa8;
    EXPECT_GT (ringPixels, 100);

    Press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (opened, 1);

    Click ({ link().getBounds().getCentreX(), link().getBounds().getCentreY() });
    EXPECT_EQ (opened, 2);
}
}

namespace
{
// A unit updated and not yet power-cycled is not written again by UPDATE;
// File > Reinstall... is offered for it, asks first, and writes it again.
TEST_F (WindowKeyboard, AReinstallIsOfferedForAUnitAwaitingItsPowerCycleAndAskedAboutFirst)
{
    const auto reinstallOffered = [this] {
        juce::ApplicationCommandInfo info (VRXUpdaterApplication::MainWindow::reinstallItemId);
        window.getCommandInfo (info.commandID, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };
    const auto runToItsEnd = [this] {
        for (int step = 0; step < 100000 && panel.shown().state != EngineState::Idle; ++step)
            panel.Tick();
        return panel.shown().state == EngineState::Idle;
    };
    const auto updatesBegun = [] {
        int begun = 0;
        for (const juce::var& line : HistoryLog (HistoryLog::DefaultFile()).Read().entries)
            begun += line["event"].toString() == "started" ? 1 : 0;
        return begun;
    };
    EXPECT_FALSE (reinstallOffered()) << "nothing awaits its power-cycle yet";
    // The test program's history is shared by its tests: only this test's lines count.
    const int begunBefore = updatesBegun();

    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (runToItsEnd());
    EXPECT_EQ (panel.deviceLabel().getText(), "1 of 2 units updated.\n");
    EXPECT_EQ (updatesBegun(), begunBefore + 1);
    EXPECT_TRUE (reinstallOffered());

    window.Panel().ShowScanSummary();
    rig.Sync();
    EXPECT_EQ (panel.deviceLabel().getText(), "VRX-a008 is awaiting its power-cycle.");
    EXPECT_FALSE (panel.updateAllButton().isEnabled());

    Question& question = window.Panel().ConsentQuestion();
    window.menuItemSelected (VRXUpdaterApplication::MainWindow::reinstallItemId, 0);
    ASSERT_TRUE (question.IsAsking());
    juce::AlertWindow& dialog = *question.Dialog();
    EXPECT_EQ (dialog.getName(), "Reinstall");
    EXPECT_EQ (dialog.getDescription(),
               "Install 2.0.1 (build 3) again on VRX-a008? It holds it already and awaits its power-cycle; its firmware is "
               "erased first.");
    dialog.getButton ("Reinstall")->triggerClick();
    ASSERT_TRUE (DeliverUntil ([&] { return ! question.IsAsking(); }));
    rig.Sync();
    EXPECT_NE (panel.shown().state, EngineState::Idle);
    ASSERT_TRUE (runToItsEnd());
    EXPECT_EQ (panel.deviceLabel().getText(), "1 of 2 units updated.\n");
    EXPECT_EQ (updatesBegun(), begunBefore + 2) << "written again";
}
}

namespace
{
// UPDATE takes the keyboard focus back whenever it is offered again: after a
// failed run once the unit can be updated, and after a mode is left with
// Escape. A keyboard user never has to click the window first.
TEST_F (WindowKeyboard, UpdateTakesTheFocusWheneverItIsOfferedAgain)
{
    juce::Button& update = panel.updateAllButton();
    const auto runToItsEnd = [this] {
        for (int step = 0; step < 100000 && panel.shown().state != EngineState::Idle; ++step)
        {
            rig.daemon.AdvanceClock (std::chrono::milliseconds (100));
            panel.Tick();
        }
        return panel.shown().state == EngineState::Idle;
    };
    const auto offeredWithTheFocus = [&] {
        return DeliverUntil ([&] {
            rig.Sync();
            return update.isShowing() && update.isEnabled() && update.hasKeyboardFocus (false);
        });
    };
    ASSERT_TRUE (update.hasKeyboardFocus (false));

    // A failed run: the erase fails; once the fault has gone the next
    // summary offers UPDATE, with the focus.
    ASSERT_EQ (rig.daemon.Control (UnitWire::ControlCommand::SetFaults, "a008", R"({"eraseError": "0x00400000"})"), "");
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (runToItsEnd());
    ASSERT_EQ (rig.daemon.Control (UnitWire::ControlCommand::ClearFaults, "a008"), "");
    window.Panel().ShowScanSummary();
    EXPECT_TRUE (offeredWithTheFocus()) << "after a failed run";

    // A mode left with Escape.
    window.menuItemSelected (4000, 0);
    rig.Sync();
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (offeredWithTheFocus()) << "after Escape out of the TB3 upgrade";
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::spaceKey)));
    rig.Sync();
    EXPECT_NE (panel.shown().state, EngineState::Idle) << "Space pressed UPDATE";
}

// A unit plugged in while another is written is offered once the run has
// ended, counted by the summary, with the keyboard focus on UPDATE.
TEST_F (WindowKeyboard, AUnitPluggedInDuringARunIsOfferedWithTheFocusAfterIt)
{
    juce::Button& update = panel.updateAllButton();
    const auto tick = [this] {
        rig.daemon.AdvanceClock (std::chrono::milliseconds (100));
        panel.Tick();
    };
    EXPECT_TRUE (Press (juce::KeyPress (juce::KeyPress::spaceKey)));
    for (int step = 0; step < 1000 && panel.shown().state != EngineState::Programming; ++step)
        tick();
    ASSERT_EQ (panel.shown().state, EngineState::Programming);
    ASSERT_EQ (rig.daemon.Control (UnitWire::ControlCommand::Plug, "late",
                                   R"({"uid": "VRX-late", "deviceId": "0xA008", "hardwareRevision": 1, "firmware": "0x01000007"})"),
               "");
    ASSERT_TRUE (DeliverUntil ([&] {
        rig.Sync();
        return panel.shown().units.size() == 3;
    }));
    for (int step = 0; step < 100000 && panel.shown().state != EngineState::Idle; ++step)
        tick();
    ASSERT_EQ (panel.shown().state, EngineState::Idle);

    EXPECT_TRUE (DeliverUntil ([&] {
        tick();
        return update.isShowing() && update.isEnabled() && update.hasKeyboardFocus (false);
    })) << panel.deviceLabel().getText();
    EXPECT_EQ (panel.deviceLabel().getText(), "1 of 3 units needs updating.");
    EXPECT_EQ (panel.statusLabel().getText(), "1 of 2 units updated.");
}
}
