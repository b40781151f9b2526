// The program's entry point: the command-line options are answered first,
// without a display; otherwise JUCE's standard start for the application class.

#include "Application/CommandLineOptions.h"
#include "Application/VRXUpdaterApplication.h"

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
    if (const auto exitCode = CommandLineOptions::Handle (argc, argv, std::cout, std::cerr))
        return *exitCode;

    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
