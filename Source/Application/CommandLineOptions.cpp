/*
 * Answers the options that need no window: it writes to the streams it is given and hands back an
 * exit code, or nothing when the program should go on. Handle reads the arguments from left to
 * right, and the first one that settles the matter ends the scan. It never exits by itself, so
 * acting on the code is up to the caller.
 */
#include "Application/CommandLineOptions.h"

#include "Application/ApplicationInfo.h"
#include "CommandLine/ExitStatus.h"
#include "Firmware/FirmwareVersion.h"
#include "Firmware/Package/TrustedKeys.h"

#include <cstring>

namespace
{
void PrintVersion (std::ostream& out)
{
    out << ApplicationInfo::name << ' ' << ApplicationInfo::version << ", installs firmware "
        << FirmwareVersion::carriedText << '\n' << "Trusts firmware packages signed by key " << TrustedKeyIdsText() << '\n';
}

// The text is adjacent string literals that the compiler joins, broken only where carriedText is
// streamed in. That lets the #if block drop its lines on macOS and still leave one valid
// statement.
void PrintHelp (std::ostream& out)
{
    out << "Usage: VRXUpdater [--version | --help | --one-block-per-tick]\n"
           "       VRXUpdater COMMAND [OPTIONS]\n"
           "\n"
           "Brings the firmware of every attached VRX unit up to "
        << FirmwareVersion::carriedText
        << ".\n"
           "Without an option it opens its window.\n"
           "\n"
           "Commands (without a window or a display; each has --help):\n"
           "  list            every attached unit and what it needs\n"
           "  update          update every unit that needs it, or one unit from a HEX file (--file)\n"
           "  factory-reset   restore one unit to factory default (--unit)\n"
           "  tb3-upgrade     upgrade 0xA0xx units with the 0xA1xx firmware\n"
           "  history         past updates, newest first\n"
           "  report          the support report: one JSON file that says what the program saw and did\n"
           "\n"
           "Options:\n"
           "  --version             print the program's version and the firmware it installs, and exit\n"
           "  --help, -h            print this help, and exit (64: an unknown option; 74: the output\n"
           "                        could not be written)\n"
           "  --one-block-per-tick  program units one block per 100 ms instead of as fast as each\n"
           "                        unit takes them, for a unit that needs it (also the settings\n"
           "                        file's \"oneBlockPerTick\" key)\n"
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
}

// Order matters: "--one-block-per-tick --version" prints the version and gives 0, while "--bogus
// --help" gives the usage code and prints no help. A 0 says that the text was handed to `out`;
// whether it could be written is not checked here.
std::optional<int> CommandLineOptions::Handle (int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    // Starts at 1 because argv[0] is the program's own name. With no further arguments the loop is
    // skipped and the result is empty.
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (std::strcmp (argument, "--version") == 0)
        {
            PrintVersion (out);
            return 0;
        }
        if (std::strcmp (argument, "--help") == 0 || std::strcmp (argument, "-h") == 0)
        {
            PrintHelp (out);
            return 0;
        }
        // The window reads it when it opens.
        if (std::strcmp (argument, "--one-block-per-tick") == 0)
            continue;
        // Single-dash arguments belong to the system (macOS passes some).
        if (std::strncmp (argument, "--", 2) == 0)
        {
            // Options are compared whole, so "--versions" ends up here, and so does a bare "--".
            err << "VRXUpdater: unknown option '" << argument << "' (see --help)\n";
            return CommandRun::usage;
        }
    }
    // Reached when no argument settled the matter, which includes plain words and unknown
    // single-dash arguments: they are passed over without a message.
    return std::nullopt;
}
