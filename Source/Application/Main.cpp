// The program's entry point: a command (list, update, help...) runs without
// a window and without a display, and so does a command line that cannot be
// carried out; only the window's own options (or none) start JUCE's
// application class.

#include "Application/VRXUpdaterApplication.h"
#include "CommandLine/CommandArguments.h"
#include "CommandLine/CommandRun.h"

namespace
{
juce::JUCEApplicationBase* CreateApplication()
{
    return new VRXUpdaterApplication();
}
}

int main (int argc, char* argv[])
{
    const CommandArguments arguments = CommandArguments::Parse (argc, argv);
    if (! arguments.window)
        return CommandRun::Main (arguments);

    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
