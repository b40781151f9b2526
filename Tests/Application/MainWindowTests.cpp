// The main window as built: its native window, its own menu bar above the
// panel, and the menu bar model's menus.

#include "Application/MainWindow.h"

#include "MainPanel/MainComponentTestAccess.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// A picture for a person to look at, kept with the build.
void savePicture (const juce::Image& picture, const char* name)
{
    const juce::File folder (VRX_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}

class MainWindowTest : public testing::Test
{
protected:
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", UnitWorker::Pace::WhenTold };

    template <typename ComponentType>
    std::vector<ComponentType*> childrenOfType()
    {
        std::vector<ComponentType*> found;
        for (auto* child : window.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                found.push_back (typed);
        return found;
    }
};

TEST_F (MainWindowTest, IsAFixedTransparentNativeWindowWithMinimiseAndClose)
{
    EXPECT_EQ (window.getName(), "VRX Updater");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_FALSE (window.isOpaque());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isResizable());

    const int flags = window.getPeer()->getStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowIsResizable, 0);
}

// The window's own menu bar sits above the panel, which keeps its 400 x 200.
TEST_F (MainWindowTest, ShowsItsMenuBarAboveTheFullSizePanel)
{
    auto* panel = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (panel, nullptr);

    const auto menuBars = childrenOfType<juce::MenuBarComponent>();
    const auto shown = std::find_if (menuBars.begin(), menuBars.end(), [] (auto* bar) { return bar->isVisible(); });
    ASSERT_NE (shown, menuBars.end());
    auto* menuBar = *shown;

    EXPECT_EQ (menuBar->getModel(), &window);
    EXPECT_EQ (menuBar->getBounds(), juce::Rectangle<int> (0, 0, 400, menuBar->getHeight()));
    EXPECT_GT (menuBar->getHeight(), 0);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, menuBar->getHeight(), 400, 200));
    EXPECT_EQ (window.getWidth(), 400);
    EXPECT_EQ (window.getHeight(), menuBar->getHeight() + 200);

    // The panel paints below the menu bar: its faceplate's white border.
    const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    savePicture (picture, "main-window.png");
    EXPECT_EQ (picture.getPixelAt (3, menuBar->getHeight() + 100), juce::Colours::white);
    EXPECT_EQ (picture.getPixelAt (396, menuBar->getHeight() + 100), juce::Colours::white);

    // Besides it, the window holds one hidden menu bar tied to no model.
    ASSERT_EQ (menuBars.size(), 2u);
    auto* hidden = menuBars[0] == menuBar ? menuBars[1] : menuBars[0];
    EXPECT_FALSE (hidden->isVisible());
    EXPECT_EQ (hidden->getModel(), nullptr);
}

struct MenuItem
{
    int id;  // 0: a separator
    const char* text;
    const char* shortcut;
};

// The shortcut text the menu shows beside an item, as it works it out.
juce::String ShownShortcut (const juce::PopupMenu::Item& item)
{
    juce::StringArray keys;
    if (item.commandManager != nullptr)
        for (const auto& key : item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand (item.itemID))
            keys.add (key.getTextDescriptionWithIcons());
    return keys.joinIntoString (", ");
}

TEST_F (MainWindowTest, OffersOneFileMenuOfCommandsWithTheirShortcuts)
{
    EXPECT_EQ (window.getMenuBarNames(), juce::StringArray ("File"));

    const MenuItem fileMenu[] {
        { 2000, "Standard Update", "escape" }, { 3000, "Open...", "ctrl + O" }, { 4000, "TB3 Upgrade", "" },
        { 5000, "Factory Reset", "" },
        { 0, "", "" }, { 5500, "Reinstall...", "" }, { 6500, "History...", "ctrl + H" },
        { 6700, "Save Support Report...", "" }, { 6000, "About VRX Updater", "" }, { 6800, "Update Side by Side", "" },
        { juce::StandardApplicationCommandIDs::quit, "Quit", "ctrl + Q" },
    };

    // The menu's name is not looked at.
    for (const auto* name : { "File", "" })
    {
        const auto menu = window.getMenuForIndex (0, name);
        juce::PopupMenu::MenuItemIterator items (menu);
        for (const auto& expected : fileMenu)
        {
            ASSERT_TRUE (items.next()) << expected.text;
            const auto& item = items.getItem();
            EXPECT_EQ (item.isSeparator, expected.id == 0) << expected.text;
            EXPECT_EQ (item.itemID, expected.id);
            EXPECT_EQ (item.text, expected.text);
            // Reinstall only while a unit awaits its power-cycle.
            EXPECT_EQ (item.isEnabled, expected.id != 5500) << expected.text;
            EXPECT_EQ (item.isTicked, expected.id == 2000) << expected.text << ": only the mode in force";
            EXPECT_EQ (ShownShortcut (item), expected.shortcut) << expected.text;
            EXPECT_EQ (item.subMenu, nullptr) << expected.text;
        }
        EXPECT_FALSE (items.next());
    }
}

// While a unit is being written, what would change the run is shown
// disabled, and refused should it come all the same.
TEST_F (MainWindowTest, DisablesWhatWouldChangeARunUnderWay)
{
    MainComponentTestAccess panel (window.Panel());
    window.menuItemSelected (4000, 0);   // the run's mode
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess& engine) { engine.SetEngineState (EngineState::Programming); });

    const auto menu = window.getMenuForIndex (0, "File");
    juce::PopupMenu::MenuItemIterator items (menu);
    while (items.next())
    {
        const auto& item = items.getItem();
        if (! item.isSeparator)
        {
            // Reading the history and saving the support report write no unit.
            EXPECT_EQ (item.isEnabled, item.itemID == 6000 || item.itemID == 6500 || item.itemID == 6700
                                           || item.itemID == juce::StandardApplicationCommandIDs::quit)
                << item.text;
        }
    }
    for (const int id : { 2000, 3000, 5000 })
        window.menuItemSelected (id, 0);
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
    EXPECT_EQ (panel.shown().mode, UpdateMode::Tb3Upgrade);
    EXPECT_EQ (panel.infoLabel().getText(), "TB3 upgrade to: 2.0.1 (build 3)");
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess& engine) { engine.SetEngineState (EngineState::Idle); });
}

TEST_F (MainWindowTest, GivesAnEmptyMenuForAnyOtherIndex)
{
    for (int index : { -1, 1, 2, 1000 })
        EXPECT_EQ (window.getMenuForIndex (index, "File").getNumItems(), 0) << index;
}

// Only Quit and the close button end the program.
TEST_F (MainWindowTest, CommandsOtherThanQuitLeaveTheMessageLoopRunning)
{
    for (int id : { 2000, 3000, 4000, 5000, 6000, 0, 7001 })
        window.menuItemSelected (id, 0);

    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}
}
