// The program's entry point: a command (list, update...) runs without a
// window; the options are answered without a display; otherwise JUCE's
// standard start for the application class.

#include "Application/CommandLineOptions.h"
#include "Application/VRXUpdaterApplication.h"
#include "CommandLine/CommandArguments.h"
#include "CommandLine/CommandRun.h"
#include "CommandLine/OutputCheck.h"

#include <iostream>

namespace
{
juce::JUCEApplicationBase* CreateApplication()
{
    return new VRXUpdaterApplication();
}
}

int main (int argc, char* argv[])
{
    // A command runs without a window, and without JUCE's GUI; a word that
    // is no command is refused there too.
    if (CommandArguments::IsCommand (argc, argv) || (argc >= 2 && argv[1][0] != '-'))
        return CommandRun::Main (argc, argv);

    // --version and --help: a full disk or a closed pipe says so in the status.
    if (const auto exitCode = CommandLineOptions::Handle (argc, argv, std::cout, std::cerr))
        return OutputCheck::Finish (*exitCode, std::cout, stdout, std::cerr);

    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
