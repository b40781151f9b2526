#include "CommandLine/CommandArguments.h"

#include "Firmware/FirmwareVersion.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
struct CommandName
{
    const char* name;
    CommandArguments::Command command;
};

const CommandName commands[] = {
    { "list", CommandArguments::Command::List },
    { "update", CommandArguments::Command::Update },
    { "factory-reset", CommandArguments::Command::FactoryReset },
    { "tb3-upgrade", CommandArguments::Command::Tb3Upgrade },
    { "history", CommandArguments::Command::History },
    { "report", CommandArguments::Command::Report },
};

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

bool CommandArguments::IsCommand (int argc, const char* const argv[])
{
    if (argc < 2)
        return false;
    for (const CommandName& known : commands)
        if (std::strcmp (argv[1], known.name) == 0)
            return true;
    return false;
}

CommandArguments CommandArguments::Parse (int argc, const char* const argv[])
{
    CommandArguments arguments;
    // A refusal is a JSON document too when one was asked for, wherever
    // --json stands.
    for (int i = 2; i < argc; ++i)
        arguments.json = arguments.json || std::strcmp (argv[i], "--json") == 0;
    for (const CommandName& candidate : commands)
        if (argc >= 2 && std::strcmp (argv[1], candidate.name) == 0)
        {
            arguments.command = candidate.command;
            arguments.name = candidate.name;
        }
    if (arguments.name.empty())
    {
        arguments.error = "unknown command '" + std::string (argc >= 2 ? argv[1] : "") + "' (see --help)";
        return arguments;
    }

    const bool takesFile = arguments.command == Command::Update;
    const bool takesUnit = arguments.command == Command::Update || arguments.command == Command::FactoryReset
                        || arguments.command == Command::Tb3Upgrade;
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto value = [&] (std::string& into) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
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
            if (end == seconds.c_str() || *end != '\0' || parsed < 0 || parsed > longestWait)
            {
                arguments.error = arguments.name + ": --wait takes whole seconds from 0 to " + std::to_string (longestWait)
                                + ", not '" + seconds + "'";
                return arguments;
            }
            arguments.waitSeconds = int (parsed);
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
    if (arguments.command == Command::FactoryReset && arguments.unit.empty() && ! arguments.help)
        arguments.error = "factory-reset: name the unit to reset with --unit UID (see VRXUpdater list)";
    return arguments;
}

std::string CommandArguments::HelpOf (Command command)
{
    const std::string json = "  --json       one JSON document on standard output at the end, nothing else there,\n"
                             "               also when the command cannot run (its \"error\" says why)\n";
    const std::string dryRun = "  --dry-run    say what the run would do to each unit, and write none; the exit\n"
                               "               status is the one the run would end with\n";
    const std::string unit = "  --unit UID   only the unit with this device UID (see VRXUpdater list)\n"
                             "  --one-block-per-tick\n"
                             "               one block per 100 ms instead of as fast as the unit takes them,\n"
                             "               for a unit that needs it\n";
    const std::string wait = "  --wait SECONDS\n"
                             "               wait up to SECONDS (0 to 600, default 15) for units that have not\n"
                             "               answered yet; one still silent after 15 s is not answering, one that\n"
                             "               has not answered when the wait ends is still \"waiting\"\n";
    const std::string reinstall = "  --reinstall  also write units that were updated and await their power-cycle\n";
    switch (command)
    {
        case Command::List:
            return "Usage: VRXUpdater list [--json] [--wait SECONDS]\n\n"
                   "Lists every attached VRX unit: device UID, device-id, hardware revision, firmware,\n"
                   "and what it needs; then the summary the window would show.\n\n"
                 + json + wait + listStatuses;
        case Command::Update:
            return std::string ("Usage: VRXUpdater update [--json] [--file PATH [--unit UID] [--allow-older]] [--reinstall] [--dry-run] [--one-block-per-tick] [--wait SECONDS]\n\n"
                                "Updates every attached unit that needs it to ")
                 + FirmwareVersion::carriedText
                 + ", one after another,\nas the window's UPDATE does; with --file, programs one unit from an Intel HEX file.\n"
                   "A power-cycle is needed afterwards to run the new firmware; until then a unit\n"
                   "updated is left alone by the next update.\n\n"
                   "  --file PATH  program this firmware package (.vrxfw) or HEX file (one unit: name it with\n"
                   "               --unit when several are attached)\n"
                   "  --allow-older  install a package older than what the unit runs\n"
                 + reinstall + dryRun + unit + json + wait + exitStatuses;
        case Command::FactoryReset:
            return "Usage: VRXUpdater factory-reset --unit UID [--json] [--dry-run] [--one-block-per-tick] [--wait SECONDS]\n\n"
                   "Restores one unit to factory default: its firmware is erased.\n\n"
                 + dryRun + unit + json + wait + exitStatuses;
        case Command::Tb3Upgrade:
            return std::string ("Usage: VRXUpdater tb3-upgrade [--unit UID] [--json] [--reinstall] [--dry-run] [--one-block-per-tick] [--wait SECONDS]\n\n"
                                "Upgrades 0xA0xx units with the firmware of the matching 0xA1xx unit (")
                 + FirmwareVersion::carriedText + ").\n\n" + reinstall + dryRun + unit + json + wait + exitStatuses;
        case Command::History:
            return "Usage: VRXUpdater history [--json]\n\n"
                   "Past updates from the window and the command line, one line per unit a run examined,\n"
                   "newest first: when, from where, the unit, its firmware before and after, the outcome,\n"
                   "its state (awaiting power-cycle, verified, did not take, interrupted, failed) and the\n"
                   "time taken.\n"
                   "With --json, the same records oldest first.\n\n"
                 + json + historyStatuses;
        case Command::Report:
            return "Usage: VRXUpdater report [--output FILE] [--wait SECONDS]\n\n"
                   "Writes a support report, one JSON document: the program's and the firmware's\n"
                   "versions, the operating system, the unit service, every unit as list --json gives\n"
                   "it, the history as history --json gives it, the settings that change what the\n"
                   "program does, and when the report was made. Your home folder is written ~.\n\n"
                   "  --output FILE  write the report to FILE instead of standard output\n"
                 + wait + reportStatuses;
    }
    return {};
}
