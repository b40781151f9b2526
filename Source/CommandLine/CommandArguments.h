#pragma once

// The commands the program takes without a window, and their options:
//   list [--json] [--wait SECONDS]
//   update [--json] [--file PATH] [--unit UID] [--allow-older] [--reinstall] [--dry-run] [--jobs N] [--one-block-per-tick] [--wait SECONDS]
//   factory-reset --unit UID [--json] [--dry-run] [--one-block-per-tick] [--wait SECONDS]
//   tb3-upgrade [--unit UID] [--json] [--reinstall] [--dry-run] [--jobs N] [--one-block-per-tick] [--wait SECONDS]
//   history [--json]
//   report [--output FILE] [--wait SECONDS]
//   help [COMMAND] [--json]
//   version [--json]
// Each also takes --help. Before a command stand only --json, --help (the help
// of the command after it) and, with no command, the window's own options;
// `--help` and `--version` alone are `help` and `version`.

#include <string>


struct CommandArguments
{
    enum class Command { List, Update, FactoryReset, Tb3Upgrade, History, Report, Help, Version };

    Command command = Command::List;
    std::string name;     // as typed: "list", "update"...; empty for a word that is no command
    bool json = false;    // also set when the rest cannot be carried out, so that the refusal is JSON too
    bool help = false;
    std::string file;     // update --file
    std::string unit;     // --unit
    std::string output;   // report --output: the file the report goes to instead of standard output
    bool oneBlockPerTick = false;   // --one-block-per-tick
    bool reinstall = false;         // --reinstall: units awaiting their power-cycle are written again
    bool allowOlder = false;        // --allow-older: a package older than what the unit runs is installed
    bool dryRun = false;            // --dry-run: what the run would do, without writing a unit
    static constexpr int mostJobs = 64;
    int jobs = 1;                   // --jobs: how many units are updated at once (1: one after another)
    static constexpr int defaultWait = 15;   // as long as the window waits before it calls a unit not answering
    static constexpr int longestWait = 600;
    int waitSeconds = defaultWait;  // --wait: how long units that have not answered yet are waited for
    std::string error;              // why the command line cannot be carried out as given; empty when it can
    Command helpOf = Command::Help; // help COMMAND: the command whose help is asked for
    bool window = false;            // no command, only the window's options: the window opens

    // The command and its options; when they cannot be carried out as given,
    // `error` says in one line what is wrong, and the command and --json are
    // still known as far as they were given.
    static CommandArguments Parse (int argc, const char* const argv[]);

    // The help text of a command; of `help`, the program's.
    static std::string HelpOf (Command command);
    static std::string ProgramHelp();
    // "VRX Updater 2.0.6, installs firmware 2.0.1 (build 3)" and, on a line of
    // its own, the keys whose packages it trusts.
    static std::string VersionText();
};
