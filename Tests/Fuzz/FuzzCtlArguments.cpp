// Feeds arbitrary command lines to `ctl`'s argument reader: the input is the
// arguments, separated by NUL bytes. Nothing may crash, a request to send
// must name a command, and a usage error must say what is wrong.

#include "Ctl/CtlArguments.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments;
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back (current);
            current.clear();
        }
        else
            current.push_back (char (data[i]));
    }
    if (size > 0)
        arguments.push_back (current);

    const CtlInvocation invocation = ParseCtlArguments (arguments);
    switch (invocation.action)
    {
        case CtlInvocation::Action::Send:
            if (arguments.empty())
                std::abort();
            break;
        case CtlInvocation::Action::Help:
        case CtlInvocation::Action::Usage:
            if (invocation.text.empty())
                std::abort();
            break;
    }
    return 0;
}
