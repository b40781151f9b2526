#pragma once

#include "Application/ABDestroyer.h"
#include "Application/QuitConfirmation.h"
#include "Application/VRXUpdaterApplication.h"
#include "MainPanel/MainComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The program's one permanent window: the 400 x 200 main panel over a
// transparent background, with the "File" menu. On macOS the menus live in
// the system's menu bar; elsewhere the window shows its own menu bar above
// the panel. The window reads its settings while it is built and writes them
// while it is destroyed; its close button quits the program.
class VRXUpdaterApplication::MainWindow final : public juce::DocumentWindow,
                                                public juce::MenuBarModel,
                                                public ABDestroyer
{
public:
    enum MenuItemId
    {
        openItemId = 3000,
        tb3UpgradeItemId = 4000,
        factoryResetItemId = 5000,
        aboutItemId = 6000,
        // Only in the window's own menu bar: on macOS quitting is the
        // application menu's business.
        quitItemId = 7000
    };

    explicit MainWindow (const juce::String& title);
    ~MainWindow() override;

    void closeButtonPressed() override;

    // While a unit is being erased or programmed a quit request is held back:
    // the window asks first and returns true. Otherwise false: quit at once.
    bool AskBeforeQuitting();

    MainComponent& Panel() noexcept { return *mainPanel; }
    QuitConfirmation& QuitQuestion() noexcept { return quitConfirmation; }

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

private:
    juce::ApplicationProperties settings;
    // Built on this model and detached at once: it is never shown.
    std::unique_ptr<juce::MenuBarComponent> menuBarComponent;
    bool alwaysOnTop = false;
    std::unique_ptr<MainComponent> mainPanel;
    QuitConfirmation quitConfirmation { [] { juce::JUCEApplicationBase::quit(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
