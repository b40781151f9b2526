#include "Application/MainWindow.h"

#include "Application/AboutBox.h"
#include "Application/WindowSettings.h"

namespace
{
void requestQuit()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

juce::PopupMenu::Item menuItem (int itemId, const juce::String& text, bool enabled = true)
{
    return juce::PopupMenu::Item (text).setID (itemId).setEnabled (enabled).setTicked (false);
}
}

VRXUpdaterApplication::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::transparentBlack,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);

   #if ! JUCE_MAC
    // No global menu bar here: the window carries its own above the panel.
    // It goes in before the panel, so that the window fits around both.
    setMenuBar (this);
   #endif

    mainPanel = std::make_unique<MainComponent>();
    setContentNonOwned (mainPanel.get(), true);

    // The limits hold the panel between its own size and twice that; the
    // window adds its menu bar, if it has one, around it. No resizer is
    // installed, so only sizes the program sets are held.
    const auto border = getContentComponentBorder();
    const int panelWidth = mainPanel->getWidth();
    const int panelHeight = mainPanel->getHeight();
    setResizeLimits (panelWidth + border.getLeftAndRight(), panelHeight + border.getTopAndBottom(),
                     2 * panelWidth + border.getLeftAndRight(), 2 * panelHeight + border.getTopAndBottom());

   #if JUCE_MAC
    juce::PopupMenu applicationMenuItems;
    applicationMenuItems.addItem (menuItem (aboutItemId, "About VRX Updater"));
   #endif

    menuBarComponent = std::make_unique<juce::MenuBarComponent> (this);
    juce::Component::addChildComponent (menuBarComponent.get());

   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (this, &applicationMenuItems, {});
   #endif

    menuBarComponent->setModel (nullptr);

    if (auto* app = dynamic_cast<VRXUpdaterApplication*> (juce::JUCEApplication::getInstance()))
    {
        setApplicationCommandManagerToWatch (&app->GetCommandManager());
        // The application's commands (Quit: Ctrl+Q) reach it from the window's keys.
        addKeyListener (app->GetCommandManager().getKeyMappings());
    }

    WindowSettings::Configure (settings);
    alwaysOnTop = WindowSettings::Restore (settings, *this);

    setOpaque (false);
    setVisible (true);
}

VRXUpdaterApplication::MainWindow::~MainWindow()
{
    WindowSettings::Save (settings, *this, alwaysOnTop);

   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (nullptr, nullptr, {});
   #else
    // The window's menu bar listens to this model, whose base ends before
    // the window's: it has to go now.
    setMenuBar (nullptr);
   #endif

    clearContentComponent();
    mainPanel.reset();
    menuBarComponent.reset();
    // The settings store goes next, with the members, and writes the file;
    // the ABDestroyer base then closes an open About window.
}

void VRXUpdaterApplication::MainWindow::closeButtonPressed()
{
    // The window is destroyed by the application's shut-down, not here.
    requestQuit();
}

bool VRXUpdaterApplication::MainWindow::AskBeforeQuitting()
{
    if (! mainPanel->IsUpdatingUnit())
        return false;
    quitConfirmation.Ask();
    return true;
}

juce::StringArray VRXUpdaterApplication::MainWindow::getMenuBarNames()
{
    return { "File" };
}

juce::PopupMenu VRXUpdaterApplication::MainWindow::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (topLevelMenuIndex == 0)
    {
        // A run keeps its mode and its image: what would change them waits.
        const bool idle = mainPanel == nullptr || ! mainPanel->IsUpdatingUnit();
        menu.addItem (menuItem (openItemId, "Open...", idle));
        menu.addItem (menuItem (tb3UpgradeItemId, "TB3 Upgrade", idle));
        menu.addItem (menuItem (factoryResetItemId, "Factory Reset", idle));

       #if ! JUCE_MAC
        // What macOS puts in the application menu.
        menu.addSeparator();
        menu.addItem (menuItem (aboutItemId, "About VRX Updater"));
        menu.addItem (menuItem (quitItemId, "Quit"));
       #endif
    }

    return menu;
}

// Every menu command is carried out here. The panel refuses what would
// change a run under way, should such a command arrive all the same.
void VRXUpdaterApplication::MainWindow::menuItemSelected (int menuItemID, int)
{
    switch (menuItemID)
    {
        case openItemId:
            if (mainPanel != nullptr)
                mainPanel->SelectFile();
            break;

        case tb3UpgradeItemId:
            if (mainPanel != nullptr)
                mainPanel->SelectTb3Upgrade();
            break;

        case factoryResetItemId:
            if (mainPanel != nullptr)
                mainPanel->SelectFactoryReset();
            break;

        case aboutItemId:
            if (auto* about = GetAboutWindow())
                about->toFront (true);
            else
                AboutBoxWindow::Open (*this, mainPanel.get());
            break;

        case quitItemId:
            requestQuit();
            break;

        default:
            break;
    }
}
