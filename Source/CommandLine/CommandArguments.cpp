/*
 * Turns the program's arguments into one CommandArguments value, and holds the help and version
 * texts that describe the same options. Parsing looks for --json across the whole line first, then
 * reads the options before the command word, looks the word up in a fixed table, and reads the
 * options after it. The first thing it cannot accept is put in `error` and ends the parse, with
 * the command found so far kept. Option rules and help texts are separate code, so a change to an
 * option has to be made in both.
 */
#include "CommandLine/CommandArguments.h"

#include "Application/ApplicationInfo.h"
#include "Firmware/FirmwareVersion.h"
#include "Firmware/Package/TrustedKeys.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
struct CommandName
{
    // Points at a string literal, so it stays valid for the whole run; Named compares the typed
    // word with it exactly.
    const char* name;
    CommandArguments::Command command;
};

// A new command needs more than a row here: the loops in Parse decide which options it takes,
// HelpOf needs a case for it, and ProgramHelp lists the commands by hand.
const CommandName commands[] = {
    { "list", CommandArguments::Command::List },
    { "update", CommandArguments::Command::Update },
    { "factory-reset", CommandArguments::Command::FactoryReset },
    { "tb3-upgrade", CommandArguments::Command::Tb3Upgrade },
    { "history", CommandArguments::Command::History },
    { "report", CommandArguments::Command::Report },
    { "help", CommandArguments::Command::Help },
    { "version", CommandArguments::Command::Version },
};

// Ends the help of the commands that write units: update, factory-reset and tb3-upgrade. The
// numbers are plain text, so nothing but care keeps them equal to the statuses CommandRun returns.
const char* const exitStatuses = "Exit status: 0 every unit of the run done; 1 a unit failed or could not be updated;\n"
                                 "2 nothing needed doing; 3 no unit service or no units reachable (or no such --unit);\n"
                                 "4 a unit is in use by another application; 64 the command line cannot be carried\n"
                                 "out as given; 74 standard output could not be written; 130 stopped by a second Ctrl+C.\n";

const char* const listStatuses = "Exit status: 0 every unit answered; 1 a unit did not answer; 3 no unit service or no\n"
                                 "units; 4 a unit is in use by another application; 64 the command line cannot be\n"
                                 "carried out as given; 74 standard output could not be written.\n";

const char* const reportStatuses = "Exit status: 0 the report was written; 64 the command line cannot be carried out\n"
                                   "as given; 74 the report could not be written.\n";

const char* const historyStatuses = "Exit status: 0 the history was listed; 64 the command line cannot be carried out\n"
                                    "as given; 66 the history cannot be read; 74 standard output could not be written.\n";
}

namespace
{
// Returns a pointer into the static table, which the caller may keep, or null for a word that is
// no command. The match is exact, so "List" or "up" finds nothing.
const CommandName* Named (const char* word)
{
    for (const CommandName& known : commands)
        if (std::strcmp (word, known.name) == 0)
            return &known;
    return nullptr;
}

// What macOS adds to an app's arguments (-psn_0_12345, -NSDocumentRevisionsDebugMode YES,
// -ApplePersistenceIgnoreState YES): the window's, never a command's.
bool IsSystemArgument (const std::string& argument)
{
    // rfind with position 0 can match only at the very start, which makes it a prefix test. The
    // program's own long options cannot match, as their second character is a dash too.
    return argument.rfind ("-psn_", 0) == 0 || argument.rfind ("-NS", 0) == 0 || argument.rfind ("-Apple", 0) == 0;
}
}

// The order of the stages decides which complaint is given when several things are wrong, since
// the first one returns. With no arguments at all the result is the window.
CommandArguments CommandArguments::Parse (int argc, const char* const argv[])
{
    // Until a command word is found, `command` holds its default, List, and `name` is empty. That
    // value means nothing while `error` or `window` is set, so both have to be looked at before
    // `command`; Execute tests `error` first for this reason.
    CommandArguments arguments;
    // A refusal is a JSON document too when one was asked for, wherever
    // --json stands.
    for (int i = 1; i < argc; ++i)
        arguments.json = arguments.json || std::strcmp (argv[i], "--json") == 0;

    // The options before a command word.
    int first = 1;
    // Kept aside because their meaning depends on what follows: --help before a command becomes
    // that command's help, --version before one is refused, and either alone is a command itself.
    bool help = false, version = false;
    // The last window option seen, held for the message should a command follow. Without a command
    // the result says only that the window opens, not which option was given.
    std::string windowOption;
    // Stops at the first argument without a leading dash, which is then the command word. An empty
    // argument stops it too and is refused later as an unknown command.
    for (; first < argc && argv[first][0] == '-'; ++first)
    {
        const std::string option = argv[first];
        // The pass over the whole line has already recorded it.
        if (option == "--json")
            continue;
        if (option == "--help" || option == "-h")
            help = true;
        else if (option == "--version")
            version = true;
        else if (option == "--one-block-per-tick" || option == "--side-by-side")
            windowOption = option;
        else if (IsSystemArgument (option))
        {
            // Returns at once because a system argument may bring a value: the YES after
            // -NSDocumentRevisionsDebugMode would otherwise be read as a command word.
            arguments.window = true;
            return arguments;
        }
        else
        {
            arguments.error = "unknown option '" + option + "' (see VRXUpdater help)";
            return arguments;
        }
    }

    if (first >= argc)
    {
        // Tested before --json, so `--json --help` is a valid request for the help as JSON. When
        // both are given, --help wins over --version.
        if (help || version)
        {
            arguments.command = help ? Command::Help : Command::Version;
            // No word was looked up, so the name is set by hand. It has to be spelled as in the
            // table, since messages and the JSON report use it.
            arguments.name = help ? "help" : "version";
        }
        else if (arguments.json)
            arguments.error = "--json goes with a command: VRXUpdater COMMAND --json (see VRXUpdater help)";
        else
            arguments.window = true;
        return arguments;
    }

    const CommandName* named = Named (argv[first]);
    if (named != nullptr)
    {
        // Filled in before the refusals below, so that an error about a known command still
        // carries its name into the JSON report.
        arguments.command = named->command;
        arguments.name = named->name;
    }
    // Checked before the unknown word, so `--side-by-side foo` is told about the option and not
    // about foo.
    if (! windowOption.empty())
    {
        // The window would open and the command would wait for ever.
        arguments.error = windowOption + " is the window's option; a command takes its options after it"
                        + (named != nullptr ? " (see VRXUpdater " + arguments.name + " --help)" : " (see VRXUpdater help)");
        return arguments;
    }
    if (named == nullptr)
    {
        arguments.error = "unknown command '" + std::string (argv[first]) + "' (see VRXUpdater help)";
        return arguments;
    }
    if (version)
    {
        arguments.error = "--version takes no command (see VRXUpdater help)";
        return arguments;
    }
    // --help before a command is that command's help.
    arguments.help = help;

    // These two take words rather than units' options, so they have a loop of their own and never
    // reach the one below.
    if (arguments.command == Command::Help || arguments.command == Command::Version)
    {
        for (int i = first + 1; i < argc; ++i)
        {
            const std::string word = argv[i];
            if (word == "--json")
                continue;
            // An empty word is fine here: word[0] is then the terminating zero, and Named finds
            // nothing. For `version` the topic is always null, so any plain word after it is
            // refused.
            const CommandName* topic = arguments.command == Command::Help && word[0] != '-' ? Named (word.c_str()) : nullptr;
            // `helpOf` still being Help stands for "no topic yet". So `help list update` is
            // refused at its second topic, while `help help list` gives the help of list.
            if (topic != nullptr && arguments.helpOf == Command::Help)
                arguments.helpOf = topic->command;
            else if (word == "--help" || word == "-h")
                arguments.help = true;
            else
            {
                arguments.error = arguments.name + (word[0] == '-' ? ": unknown option '" : ": unknown command '") + word
                                + "' (see VRXUpdater help)";
                return arguments;
            }
        }
        return arguments;
    }

    const bool takesFile = arguments.command == Command::Update;
    // Also governs --one-block-per-tick and --dry-run. An option the command does not take fails
    // its condition and falls to the last branch, so `list --unit X` reports --unit as unknown.
    const bool takesUnit = arguments.command == Command::Update || arguments.command == Command::FactoryReset
                        || arguments.command == Command::Tb3Upgrade;
    for (int i = first + 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Reads the argument after the option and moves `i` onto it, so the loop's own step goes
        // on to the next option. An empty value is refused, which lets an empty `file`, `unit` or
        // `output` mean "not given". Only two dashes count as an option: `--wait -5` gets past
        // here and is refused by the range check. An option given twice keeps its last value.
        const auto value = [&] (std::string& into) {
            // An option in its place (`--unit --json`) is no value.
            if (i + 1 >= argc || argv[i + 1][0] == '\0' || std::strncmp (argv[i + 1], "--", 2) == 0)
            {
                arguments.error = arguments.name + ": " + option + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (option == "--help" || option == "-h")
            arguments.help = true;
        else if (option == "--json")
            arguments.json = true;
        else if (option == "--file" && takesFile)
        {
            if (! value (arguments.file))
                return arguments;
        }
        else if (option == "--output" && arguments.command == Command::Report)
        {
            if (! value (arguments.output))
                return arguments;
        }
        else if (option == "--unit" && takesUnit)
        {
            if (! value (arguments.unit))
                return arguments;
        }
        else if (option == "--wait" && arguments.command != Command::History)
        {
            std::string seconds;
            if (! value (seconds))
                return arguments;
            char* end = nullptr;
            const long parsed = std::strtol (seconds.c_str(), &end, 10);
            // The whole text must be a number: "abc" leaves `end` at the start, and "15s" leaves
            // it on the s. A number too large for long comes back as the largest long, so the
            // upper bound catches it as well. That bound also makes the cast to int below
            // lossless.
            if (end == seconds.c_str() || *end != '\0' || parsed < 0 || parsed > longestWait)
            {
                arguments.error = arguments.name + ": --wait takes whole seconds from 0 to " + std::to_string (longestWait)
                                + ", not '" + seconds + "'";
                return arguments;
            }
            arguments.waitSeconds = int (parsed);
        }
        else if (option == "--jobs"
                 && (arguments.command == Command::Update || arguments.command == Command::Tb3Upgrade))
        {
            std::string count;
            if (! value (count))
                return arguments;
            char* end = nullptr;
            const long parsed = std::strtol (count.c_str(), &end, 10);
            // As for --wait, but from 1, since a run with no unit at a time would do nothing: 0
            // and 65 are refused, 1 and 64 pass.
            if (end == count.c_str() || *end != '\0' || parsed < 1 || parsed > mostJobs)
            {
                arguments.error = arguments.name + ": --jobs takes a number of units from 1 to " + std::to_string (mostJobs)
                                + ", not '" + count + "'";
                return arguments;
            }
            arguments.jobs = int (parsed);
        }
        else if (option == "--one-block-per-tick" && takesUnit)
            arguments.oneBlockPerTick = true;
        else if (option == "--dry-run" && takesUnit)
            arguments.dryRun = true;
        else if (option == "--reinstall"
                 && (arguments.command == Command::Update || arguments.command == Command::Tb3Upgrade))
            arguments.reinstall = true;
        else if (option == "--allow-older" && arguments.command == Command::Update)
            arguments.allowOlder = true;
        else
        {
            arguments.error = arguments.name + ": unknown option '" + option + "' (see VRXUpdater " + arguments.name + " --help)";
            return arguments;
        }
    }
    // Can be judged only after the loop, as --unit may stand anywhere after the command. A reset
    // needs its unit named even when one alone is attached; asking for the help is exempt.
    if (arguments.command == Command::FactoryReset && arguments.unit.empty() && ! arguments.help)
        arguments.error = "factory-reset: name the unit to reset with --unit UID (see VRXUpdater list)";
    return arguments;
}

std::string CommandArguments::VersionText()
{
    // No line end is added here; Execute puts one after the text.
    return std::string (ApplicationInfo::name) + ' ' + ApplicationInfo::version + ", installs firmware "
         + FirmwareVersion::carriedText + "\nTrusts firmware packages signed by key " + TrustedKeyIdsText();
}

std::string CommandArguments::ProgramHelp()
{
    // Neighbouring literals are joined by the compiler after the preprocessor has run, which is
    // why the #if below can stand in the middle of the text. The lines on both sides of it must
    // stay bare literals, without a + or a semicolon between them. On macOS the socket, XDG and
    // D-Bus entries drop out.
    return std::string ("Usage: VRXUpdater [--one-block-per-tick]\n"
                        "       VRXUpdater COMMAND [OPTIONS]\n"
                        "\n"
                        "Brings the firmware of every attached VRX unit up to ")
         + FirmwareVersion::carriedText
         + ".\n"
           "Without a command it opens its window.\n"
           "\n"
           "Commands (without a window or a display; each has --help):\n"
           "  list            every attached unit and what it needs\n"
           "  update          update every unit that needs it, or one unit from a HEX file (--file)\n"
           "  factory-reset   restore one unit to factory default (--unit)\n"
           "  tb3-upgrade     upgrade 0xA0xx units with the 0xA1xx firmware\n"
           "  history         past updates, newest first\n"
           "  report          the support report: one JSON file that says what the program saw and did\n"
           "  help [COMMAND]  this help, or a command's (also --help, -h)\n"
           "  version         the program's version and the firmware it installs (also --version)\n"
           "\n"
           "Options of the window:\n"
           "  --one-block-per-tick  program units one block per 100 ms instead of as fast as each\n"
           "                        unit takes them, for a unit that needs it (also the settings\n"
           "                        file's \"oneBlockPerTick\" key)\n"
           "  --side-by-side        update the units of a run all at once (File > Update Side by Side)\n"
           "With --json anywhere, standard output holds one JSON document, also when the command\n"
           "line cannot be carried out (exit status 64; 74: the output could not be written).\n"
           "\n"
           "Environment:\n"
#if ! defined(__APPLE__)
           "  VRX_UNIT_SOCKET           the unit simulator's socket; when unset,\n"
           "                            $XDG_RUNTIME_DIR/vrx-units.sock, else /tmp/vrx-units-<uid>/units.sock\n"
           "  XDG_RUNTIME_DIR           see VRX_UNIT_SOCKET\n"
           "  XDG_STATE_HOME            where the history of updates is kept (VRX Updater/history.jsonl);\n"
           "                            when unset, ~/.local/state\n"
           "  DBUS_SYSTEM_BUS_ADDRESS   the system bus on which logind is asked to keep the machine\n"
           "                            awake during updates\n"
#endif
           "  VRX_UPDATER_PANEL_REPORT  a folder in which the window leaves a report of what it shows\n"
           "                            after every change (used by the end-to-end test)\n"
           "  VRX_UPDATER_DEBUG         when set to anything but 0, messages for developers go to\n"
           "                            standard error (off by default)\n";
}

std::string CommandArguments::HelpOf (Command command)
{
    // This and the blocks below are shared by several commands and joined without separators, so
    // each must end with its own line end.
    const std::string json = "  --json       one JSON document on standard output at the end, nothing else there,\n"
                             "               also when the command cannot run (its \"error\" says why)\n";
    const std::string dryRun = "  --dry-run    say what the run would do to each unit, and write none; the exit\n"
                               "               status is the one the run would end with\n";
    // Describes both options together because Parse accepts them for the same commands.
    const std::string unit = "  --unit UID   only the unit with this device UID (see VRXUpdater list)\n"
                             "  --one-block-per-tick\n"
                             "               one block per 100 ms instead of as fast as the unit takes them,\n"
                             "               for a unit that needs it\n";
    // The numbers are typed out and have to follow `longestWait` and `defaultWait` by hand.
    const std::string wait = "  --wait SECONDS\n"
                             "               wait up to SECONDS (0 to 600, default 15) for units that have not\n"
                             "               answered yet; one still silent after 15 s is not answering, one that\n"
                             "               has not answered when the wait ends is still \"waiting\"\n";
    const std::string reinstall = "  --reinstall  also write units that were updated and await their power-cycle\n";
    // The 64 repeats `mostJobs`, which Parse enforces.
    const std::string jobs = "  --jobs N     update up to N units at once (1 to 64; default 1: one after another,\n"
                             "               in the order they are listed)\n";
    // Each case joins the blocks of just the options its command takes. Without a default label, a
    // compiler can warn when a new command has no case.
    switch (command)
    {
        case Command::Help: return ProgramHelp();
        case Command::Version:
            return "Usage: VRXUpdater version [--json]\n\n"
                   "Prints the program's version and the firmware it installs (the same as --version).\n\n"
                 + json;
        case Command::List:
            return "Usage: VRXUpdater list [--json] [--wait SECONDS]\n\n"
                   "Lists every attached VRX unit: device UID, device-id, hardware revision, firmware,\n"
                   "and what it needs; then the summary the window would show.\n\n"
                 + json + wait + listStatuses;
        case Command::Update:
            return std::string ("Usage: VRXUpdater update [--json] [--file PATH [--unit UID] [--allow-older]] [--reinstall] [--dry-run] [--jobs N] [--one-block-per-tick] [--wait SECONDS]\n\n"
                                "Updates every attached unit that needs it to ")
                 + FirmwareVersion::carriedText
                 + ", one after another,\nas the window's UPDATE does; with --file, programs one unit from an Intel HEX file.\n"
                   "A power-cycle is needed afterwards to run the new firmware; until then a unit\n"
                   "updated is left alone by the next update.\n\n"
                   "  --file PATH  program this firmware package (.vrxfw) or HEX file (one unit: name it with\n"
                   "               --unit when several are attached)\n"
                   "  --allow-older  install a package older than what the unit runs\n"
                 + reinstall + dryRun + jobs + unit + json + wait + exitStatuses;
        // Leaves out the --reinstall and --jobs blocks, as Parse refuses both for this command.
        case Command::FactoryReset:
            return "Usage: VRXUpdater factory-reset --unit UID [--json] [--dry-run] [--one-block-per-tick] [--wait SECONDS]\n\n"
                   "Restores one unit to factory default: its firmware is erased.\n\n"
                 + dryRun + unit + json + wait + exitStatuses;
        case Command::Tb3Upgrade:
            return std::string ("Usage: VRXUpdater tb3-upgrade [--unit UID] [--json] [--reinstall] [--dry-run] [--jobs N] [--one-block-per-tick] [--wait SECONDS]\n\n"
                                "Upgrades 0xA0xx units with the firmware of the matching 0xA1xx unit (")
                 + FirmwareVersion::carriedText + ").\n\n" + reinstall + dryRun + jobs + unit + json + wait + exitStatuses;
        case Command::History:
            return "Usage: VRXUpdater history [--json]\n\n"
                   "Past updates from the window and the command line, one line per unit a run examined,\n"
                   "newest first: when, from where, the unit, its firmware before and after, the outcome,\n"
                   "its state (awaiting power-cycle, verified, did not take, written over, interrupted,\n"
                   "failed) and the time taken. With --json, the same records in the same order (its \"order\" says so).\n\n"
                 + json + historyStatuses;
        case Command::Report:
            // Omits the shared --json block: the report is a JSON document with or without that
            // option.
            return "Usage: VRXUpdater report [--output FILE] [--wait SECONDS]\n\n"
                   "Writes a support report, one JSON document: the program's and the firmware's\n"
                   "versions, the operating system, the unit service, every unit as list --json gives\n"
                   "it, the history as history --json gives it, the settings that change what the\n"
                   "program does, and when the report was made. Your home folder is written ~.\n\n"
                   "  --output FILE  write the report to FILE instead of standard output\n"
                 + wait + reportStatuses;
    }
    // Reached only by a value outside the enum, since every case returns.
    return {};
}
