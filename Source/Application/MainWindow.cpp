#include "Application/MainWindow.h"

#include "Application/AboutBox.h"
#include "Application/HistoryWindow.h"
#include "Application/WindowSettings.h"
#include "Firmware/FirmwareVersion.h"

namespace
{
void requestQuit()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

#if JUCE_MAC
juce::PopupMenu::Item menuItem (int itemId, const juce::String& text)
{
    return juce::PopupMenu::Item (text).setID (itemId).setEnabled (true).setTicked (false);
}
#endif
}

VRXUpdaterApplication::MainWindow::MainWindow (const juce::String& title, std::optional<UnitWorker::Pace> pace)
    : juce::DocumentWindow (title, juce::Colours::transparentBlack,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);

   #if ! JUCE_MAC
    // No global menu bar here: the window carries its own above the panel.
    // It goes in before the panel, so that the window fits around both.
    setMenuBar (this);
   #endif

    // The settings say how fast units may be programmed, before the panel starts.
    WindowSettings::Configure (settings);
    storedOneBlockPerTick = WindowSettings::OneBlockPerTick (settings);
    const bool oneBlockPerTick = storedOneBlockPerTick
                                 || juce::JUCEApplicationBase::getCommandLineParameterArray().contains ("--one-block-per-tick");
    mainPanel = std::make_unique<MainComponent> (
        pace.value_or (oneBlockPerTick ? UnitWorker::Pace::OneBlockPerTick : UnitWorker::Pace::UnitSpeed));
    setContentNonOwned (mainPanel.get(), true);
    storedSideBySide = WindowSettings::SideBySide (settings);
    if (storedSideBySide || juce::JUCEApplicationBase::getCommandLineParameterArray().contains ("--side-by-side"))
        mainPanel->SetSideBySide (true);
    // An open quit question follows the run: once no unit is being written
    // (or the run is over) it says so.
    mainPanel->onShown = [this] { quitConfirmation.Follow (mainPanel->UnitAtWork(), mainPanel->RunUnderWay()); };

    // The window keeps the panel's size, with its menu bar, if it has one,
    // around it: nothing in the panel scales. No resizer is installed and the
    // window manager is told the one size; resized() puts the window back
    // should anything outside resize it all the same.
    const auto border = getContentComponentBorder();
    fixedSize = { mainPanel->getWidth() + border.getLeftAndRight(), mainPanel->getHeight() + border.getTopAndBottom() };
    setResizeLimits (fixedSize.getWidth(), fixedSize.getHeight(), fixedSize.getWidth(), fixedSize.getHeight());
    sizeKeeper.startTimer (3000);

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

    if (auto* commands = Commands())
    {
        commands->registerAllCommandsForTarget (this);
        // Whichever window has the focus, the menus' commands come here first.
        commands->setFirstCommandTarget (this);
        setApplicationCommandManagerToWatch (commands);
        addKeyListener (commands->getKeyMappings());
    }

    alwaysOnTop = WindowSettings::Restore (settings, *this);

    setOpaque (false);
    setVisible (true);
}

VRXUpdaterApplication::MainWindow::~MainWindow()
{
    WindowSettings::Save (settings, *this, alwaysOnTop, storedOneBlockPerTick, storedSideBySide);

    if (auto* commands = Commands())
        commands->setFirstCommandTarget (nullptr);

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
    // The worker decides, with its own check before each unit: from here on
    // no unit starts until the question is answered.
    if (mainPanel != nullptr && mainPanel->QuitIsPending())
        return true;   // already confirmed: the program ends with the unit at work
    if (mainPanel == nullptr || ! mainPanel->HoldRunsForQuit())
        return false;
    // Held now: a unit at work stays the one at work, and none starts.
    quitConfirmation.Ask (mainPanel->UnitAtWork());
    return true;
}

bool VRXUpdaterApplication::MainWindow::IsUpdatingUnit() const
{
    return mainPanel != nullptr && mainPanel->IsUpdatingUnit();
}

bool VRXUpdaterApplication::MainWindow::ModeIs (UpdateMode mode) const
{
    return mainPanel != nullptr && mainPanel->Mode() == mode;
}

// A size set from outside is put back once the window system has finished
// telling us about it: set while it still does, it does not reach the screen.
void VRXUpdaterApplication::MainWindow::resized()
{
    juce::DocumentWindow::resized();
    if (fixedSize.isEmpty() || getBounds().withZeroOrigin() == fixedSize)
        return;
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<MainWindow> (this)] {
        if (window != nullptr)
            window->KeepFixedSize();
    });
}

// The resize limits may keep the window's own bounds at the fixed size while
// the window system's window keeps the size set from outside (the limits
// act as the outside size arrives, and nothing is sent back): the peer's
// bounds tell, and are sent again.
void VRXUpdaterApplication::MainWindow::KeepFixedSize()
{
    if (fixedSize.isEmpty())
        return;
    if (getBounds().withZeroOrigin() != fixedSize)
        setSize (fixedSize.getWidth(), fixedSize.getHeight());
    if (auto* peer = getPeer(); peer != nullptr && peer->getBounds().withZeroOrigin() != fixedSize)
        peer->setBounds (peer->getBounds().withSize (fixedSize.getWidth(), fixedSize.getHeight()), false);
}

bool VRXUpdaterApplication::MainWindow::keyPressed (const juce::KeyPress& key)
{
   #if ! JUCE_MAC
    // The window's own menu bar, opened as desktops open theirs.
    if (key == juce::KeyPress (juce::KeyPress::F10Key) || key == juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0))
    {
        if (auto* menuBar = dynamic_cast<juce::MenuBarComponent*> (getMenuBarComponent()))
        {
            menuBar->showMenu (0);
            return true;
        }
    }
   #endif
    return juce::DocumentWindow::keyPressed (key);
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
        AddToMenu (menu, standardUpdateItemId);
        AddToMenu (menu, openItemId);
        AddToMenu (menu, tb3UpgradeItemId);
        AddToMenu (menu, factoryResetItemId);
        AddUnitsToMenu (menu);
        menu.addSeparator();
        AddToMenu (menu, reinstallItemId);
        AddToMenu (menu, historyItemId);
        AddToMenu (menu, supportReportItemId);

       #if ! JUCE_MAC
        // What macOS puts in the application menu.
        AddToMenu (menu, aboutItemId);
       #endif
        // How the next runs go, beside the program's own items.
        AddToMenu (menu, sideBySideItemId);
       #if ! JUCE_MAC
        AddToMenu (menu, quitItemId);
       #endif
    }

    return menu;
}

// In the file and factory-reset modes with several units attached, the
// units follow the modes, the one the mode works on ticked: choosing another
// makes the mode work on that one.
void VRXUpdaterApplication::MainWindow::AddUnitsToMenu (juce::PopupMenu& menu)
{
    if (mainPanel == nullptr || ! (ModeIs (UpdateMode::File) || ModeIs (UpdateMode::FactoryReset)))
        return;
    const auto units = mainPanel->Units();
    if (units.size() < 2)
        return;
    const std::string chosen = mainPanel->OneUnit();
    const bool offered = ! IsUpdatingUnit();
    menu.addSeparator();
    for (size_t i = 0; i < units.size(); ++i)
    {
        const std::string uid = units[i].uid;
        menu.addItem (juce::PopupMenu::Item (juce::String (uid) + "  (" + FirmwareVersion::Text (units[i].firmwareVersion) + ")")
                          .setID (firstUnitItemId + int (i))
                          .setTicked (uid == chosen)
                          .setEnabled (offered));
    }
}

// Every menu command is carried out here. The panel refuses what would
// change a run under way, should such a command arrive all the same.
void VRXUpdaterApplication::MainWindow::menuItemSelected (int menuItemID, int)
{
    switch (menuItemID)
    {
        case standardUpdateItemId:
            if (mainPanel != nullptr)
                mainPanel->SelectStandardUpdate();
            break;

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

        case reinstallItemId:
            if (mainPanel != nullptr)
                mainPanel->Reinstall();
            break;

        case sideBySideItemId:
            if (mainPanel != nullptr)
            {
                storedSideBySide = ! mainPanel->SideBySide();
                mainPanel->SetSideBySide (storedSideBySide);
            }
            break;

        case aboutItemId:
            if (auto* about = GetAboutWindow())
                about->toFront (true);
            else
                AboutBoxWindow::Open (*this, mainPanel.get());
            break;

        case historyItemId:
            if (historyWindow != nullptr)
                historyWindow->toFront (true);
            else
                historyWindow = std::make_unique<HistoryWindow> (HistoryLog (HistoryLog::DefaultFile()).Read(),
                                                                 [this] { historyWindow.reset(); });
            break;

        case supportReportItemId:
        {
            // Where Open... puts its dialog, for the same reason.
           #if JUCE_MAC
            juce::Component* parent = this;
           #else
            juce::Component* parent = nullptr;
           #endif
            supportReport.Ask (parent);
            break;
        }

        case quitItemId:
            requestQuit();
            break;

        default:
            if (mainPanel != nullptr && menuItemID >= firstUnitItemId)
            {
                const auto units = mainPanel->Units();
                const size_t index = size_t (menuItemID - firstUnitItemId);
                if (index < units.size())
                    mainPanel->ChooseUnit (units[index].uid);
            }
            break;
    }
}
