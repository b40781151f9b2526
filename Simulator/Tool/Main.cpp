// vrx-unit-sim: the simulated VRX units (`serve`) and their control (`ctl`).

#include "Tool/Commands.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const mainHelp =
    "usage: vrx-unit-sim serve [options]     run the unit simulator daemon\n"
    "       vrx-unit-sim ctl COMMAND ...     control a running daemon\n"
    "       vrx-unit-sim make-image OUT --device-id ID ...   write an image the units accept\n"
    "       vrx-unit-sim --help | serve --help | ctl --help\n"
    "\n"
    "The daemon stands in for the VRX driver and its units: it publishes one\n"
    "\"VRX_Driver\" service per simulated unit on a Unix socket, at\n"
    "$VRX_UNIT_SOCKET, else $XDG_RUNTIME_DIR/vrx-units.sock, else\n"
    "/tmp/vrx-units-<uid>/units.sock. `ctl` plugs, unplugs, holds and\n"
    "power-cycles units, sets faults and lists what each unit holds.\n";
}

// Picks the command from the first argument and returns its exit code; a missing or unknown
// command gives 2.
int main (int argc, char** argv)
{
    // The count is tested first, so argv[1] is not compared when there is no argument.
    if (argc < 2 || std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0 || std::strcmp (argv[1], "help") == 0)
    {
        // Help that was asked for is normal output with code 0; help shown because the command is
        // missing goes to stderr.
        std::fputs (mainHelp, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Drops the program and command names. With only a command given, both ends coincide and the
    // list is empty.
    const std::vector<std::string> rest (argv + 2, argv + argc);
    if (std::strcmp (argv[1], "serve") == 0)
        return RunServe (rest);
    if (std::strcmp (argv[1], "ctl") == 0)
        return RunCtl (rest);
    if (std::strcmp (argv[1], "make-image") == 0)
        return RunMakeImage (rest);
    std::fprintf (stderr, "vrx-unit-sim: unknown command '%s' (see --help)\n", argv[1]);
    return 2;
}
