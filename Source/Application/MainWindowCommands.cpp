// The main window's menu items as commands of the application's command
// manager: what each is called, its shortcut, when it is offered, and how a
// shortcut carries it out. Chosen from a menu, the menu bar model's
// menuItemSelected carries a command out instead.

#include "Application/MainWindow.h"

namespace
{
const char* const fileCategory = "File";
}

juce::ApplicationCommandManager* VRXUpdaterApplication::MainWindow::Commands() const
{
    auto* app = dynamic_cast<VRXUpdaterApplication*> (juce::JUCEApplication::getInstance());
    return app != nullptr ? &app->GetCommandManager() : nullptr;
}

void VRXUpdaterApplication::MainWindow::AddToMenu (juce::PopupMenu& menu, int itemId)
{
    if (auto* commands = Commands(); commands != nullptr && commands->getCommandForID (itemId) != nullptr)
        menu.addCommandItem (commands, itemId);
}

juce::ApplicationCommandTarget* VRXUpdaterApplication::MainWindow::getNextCommandTarget()
{
    return nullptr;
}

void VRXUpdaterApplication::MainWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray ({ standardUpdateItemId, openItemId, tb3UpgradeItemId, factoryResetItemId, sideBySideItemId, reinstallItemId, historyItemId,
                         supportReportItemId, aboutItemId, quitItemId });
}

void VRXUpdaterApplication::MainWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // A run keeps its mode and its image: what would change them waits.
    const int whileUpdating = IsUpdatingUnit() ? juce::ApplicationCommandInfo::isDisabled : 0;
    // The mode in force is ticked: the file mode on "Open...".
    const int inForce = juce::ApplicationCommandInfo::isTicked;
    switch (commandID)
    {
        case standardUpdateItemId:
            result.setInfo ("Standard Update", "Updates every unit that needs it with the firmware this program carries",
                            fileCategory, whileUpdating | (ModeIs (UpdateMode::Standard) ? inForce : 0));
            result.addDefaultKeypress (juce::KeyPress::escapeKey, 0);
            break;
        case openItemId:
            result.setInfo ("Open...", "Chooses a firmware file for one unit", fileCategory,
                            whileUpdating | (ModeIs (UpdateMode::File) ? inForce : 0));
            result.addDefaultKeypress ('o', juce::ModifierKeys::commandModifier);
            break;
        case tb3UpgradeItemId:
            result.setInfo ("TB3 Upgrade", "Upgrades 0xA0xx units to the 0xA1xx firmware", fileCategory,
                            whileUpdating | (ModeIs (UpdateMode::Tb3Upgrade) ? inForce : 0));
            break;
        case factoryResetItemId:
            result.setInfo ("Factory Reset", "Restores one unit to its factory firmware", fileCategory,
                            whileUpdating | (ModeIs (UpdateMode::FactoryReset) ? inForce : 0));
            break;
        case sideBySideItemId:
            // How many units at once, for the next run: a run under way keeps its own.
            result.setInfo ("Update Side by Side", "Updates all the units of a run at once instead of one after another",
                            fileCategory, whileUpdating | (mainPanel != nullptr && mainPanel->SideBySide() ? inForce : 0));
            break;
        case reinstallItemId:
        {
            // Only for units that hold the firmware already and await their
            // power-cycle, from the standard update.
            const bool offered = ! IsUpdatingUnit() && ModeIs (UpdateMode::Standard) && mainPanel != nullptr
                              && ! mainPanel->UnitsAwaitingPowerCycle().empty();
            result.setInfo ("Reinstall...", "Installs the carried firmware again on units awaiting their power-cycle",
                            fileCategory, offered ? 0 : juce::ApplicationCommandInfo::isDisabled);
            break;
        }
        case historyItemId:
            // Reading the history changes nothing: offered during a run too.
            result.setInfo ("History...", "Lists past updates and what each left", fileCategory, 0);
            result.addDefaultKeypress ('h', juce::ModifierKeys::commandModifier);
            break;
        case supportReportItemId:
            // One report at a time; offered during a run too, as it writes no unit.
            result.setInfo ("Save Support Report...", "Saves one file that says what the program saw and did, to send to support",
                            fileCategory, supportReport.IsMaking() ? juce::ApplicationCommandInfo::isDisabled : 0);
            break;
        case aboutItemId:
            result.setInfo ("About VRX Updater", "Shows the program's version and the firmware it installs", fileCategory, 0);
            break;
        case quitItemId:
            // As JUCE's application describes its own Quit.
            result.setInfo ("Quit", "Quits the application", "Application", 0);
            result.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
            break;
        default:
            break;
    }
}

bool VRXUpdaterApplication::MainWindow::perform (const InvocationInfo& info)
{
    // A menu reaches menuItemSelected as well; the command is carried out once, there.
    if (info.invocationMethod != InvocationInfo::fromMenu)
        menuItemSelected (info.commandID, 0);
    return true;
}
