#pragma once

// The options the program answers before JUCE starts, so that they work
// without a display: --version and --help print and end the program.

#include <optional>
#include <ostream>

namespace CommandLineOptions
{
// The exit code when the arguments asked for something that ends the program
// here (--version, --help, an option it does not know); nothing when the
// program should go on and open its window. Other arguments, such as those
// the system adds on macOS, are left to JUCE.
std::optional<int> Handle (int argc, const char* const argv[], std::ostream& out, std::ostream& err);
}
