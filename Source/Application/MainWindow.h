#pragma once

#include "Application/ABDestroyer.h"
#include "Application/QuitConfirmation.h"
#include "Application/SupportReportSaver.h"
#include "Application/TooltipsWhileHovered.h"
#include "Application/VRXUpdaterApplication.h"
#include "MainPanel/MainComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class HistoryWindow;

// The program's one permanent window: the 400 x 200 main panel over a
// transparent background, with the "File" menu. On macOS the menus live in
// the system's menu bar; elsewhere the window shows its own menu bar above
// the panel, opened from the keyboard with F10 or Alt+F. The window keeps the
// panel's size. It reads its settings while it is built and writes them while
// it is destroyed; its close button quits the program.
//
// The menu items are commands of the application's command manager, with
// this window as the first target: the menus show their shortcuts (Ctrl+O,
// Ctrl+H, Ctrl+Q; the Command key on macOS) and the window's keys reach them.
// The mode in force is ticked; "Standard Update" (and Escape) returns to it.
// "Update Side by Side", ticked when on, updates the units of a run all at
// once instead of one after another.
// "History..." opens the history of updates in a window of its own, which
// goes with this one; "Save Support Report..." saves the support report.
class VRXUpdaterApplication::MainWindow final : public juce::DocumentWindow,
                                                public juce::MenuBarModel,
                                                public juce::ApplicationCommandTarget,
                                                public ABDestroyer
{
public:
    enum MenuItemId
    {
        standardUpdateItemId = 2000,
        openItemId = 3000,
        tb3UpgradeItemId = 4000,
        factoryResetItemId = 5000,
        reinstallItemId = 5500,
        aboutItemId = 6000,
        historyItemId = 6500,
        supportReportItemId = 6700,
        sideBySideItemId = 6800,
        // Only in the window's own menu bar: on macOS quitting is the
        // application menu's business.
        quitItemId = juce::StandardApplicationCommandIDs::quit,
        // The attached units, while a one-unit mode has several to choose
        // from: the first unit's item, the others' following it.
        firstUnitItemId = 7100
    };

    // `pace` replaces the one the settings and the command line ask for
    // (tests step the worker themselves).
    explicit MainWindow (const juce::String& title, std::optional<UnitWorker::Pace> pace = {});
    ~MainWindow() override;

    void closeButtonPressed() override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // While a run is under way (a unit being written, or the run between two)
    // a quit request is held back: no further unit starts, the window asks
    // first and returns true. Otherwise false: quit at once.
    bool AskBeforeQuitting();

    MainComponent& Panel() noexcept { return *mainPanel; }
    QuitConfirmation& QuitQuestion() noexcept { return quitConfirmation; }

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    // The menu items as commands (MainWindowCommands.cpp).
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    // The application's command manager; none while no application runs.
    juce::ApplicationCommandManager* Commands() const;
    void AddToMenu (juce::PopupMenu& menu, int itemId);
    void AddUnitsToMenu (juce::PopupMenu& menu);
    bool IsUpdatingUnit() const;
    bool ModeIs (UpdateMode mode) const;
    void KeepFixedSize();

    juce::ApplicationProperties settings;
    // Built on this model and detached at once: it is never shown.
    std::unique_ptr<juce::MenuBarComponent> menuBarComponent;
    bool alwaysOnTop = false;
    bool storedOneBlockPerTick = false;   // as the settings file says, kept in it
    // File > Update Side by Side, kept in the settings file; the option
    // --side-by-side turns it on for this run of the program alone.
    bool storedSideBySide = false;
    std::unique_ptr<MainComponent> mainPanel;
    juce::Rectangle<int> fixedSize;   // the panel's, with the menu bar and the border
    // Looks now and then whether the window system's window still has the
    // fixed size (see KeepFixedSize).
    juce::TimedCallback sizeKeeper { [this] { KeepFixedSize(); } };
    TooltipsWhileHovered tooltips { *this };
    std::unique_ptr<HistoryWindow> historyWindow;   // while File > History... is open
    SupportReportSaver supportReport;
    // While it asks, a run does not start its next unit: quitting then
    // leaves no unit half written. "Quit anyway" lets the unit at work
    // finish or fail first; "Keep updating" lets the run go on.
    QuitConfirmation quitConfirmation { [this] {
                                           if (mainPanel != nullptr)
                                               mainPanel->QuitWhenNoUnitIsWritten ([] { juce::JUCEApplicationBase::quit(); });
                                       },
                                        [this] {
                                            if (mainPanel != nullptr)
                                                mainPanel->ResumeRuns();
                                        } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
