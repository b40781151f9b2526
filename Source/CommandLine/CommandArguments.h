#pragma once

// The commands the program takes without a window, and their options:
//   list [--json]
//   update [--json] [--file PATH] [--unit UID] [--reinstall] [--one-block-per-tick]
//   factory-reset --unit UID [--json] [--one-block-per-tick]
//   tb3-upgrade [--unit UID] [--json] [--reinstall] [--one-block-per-tick]
//   history [--json]
// Each also takes --help.

#include <optional>
#include <string>

struct CommandArguments
{
    enum class Command { List, Update, FactoryReset, Tb3Upgrade, History };

    Command command = Command::List;
    std::string name;     // as typed: "list", "update"...
    bool json = false;
    bool help = false;
    std::string file;     // update --file
    std::string unit;     // --unit
    bool oneBlockPerTick = false;   // --one-block-per-tick
    bool reinstall = false;         // --reinstall: units awaiting their power-cycle are written again

    // True when the first argument names one of the commands.
    static bool IsCommand (int argc, const char* const argv[]);

    // The command and its options; nothing, with one line in `error` that
    // says what is wrong, when they cannot be carried out as given.
    static std::optional<CommandArguments> Parse (int argc, const char* const argv[], std::string& error);

    // The help text of a command.
    static std::string HelpOf (Command command);
};
