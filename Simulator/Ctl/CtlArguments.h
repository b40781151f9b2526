#pragma once

#include "Wire/UnitWire.h"

#include <string>
#include <vector>

// The command line of `vrx-unit-sim ctl`, read into the request it sends (or
// the help it prints, or the problem with it). Unit and fault options become
// unit-file JSON, which the daemon checks; this only checks their shape.
struct CtlInvocation
{
    enum class Action
    {
        Send,    // send `request` to the daemon
        Help,    // print `text` and leave with 0
        Usage    // `text` says what is wrong with the command line
    };

    Action action = Action::Usage;
    std::string text;
    std::string socketPath;    // empty: the default
    UnitWire::Control request;
    bool printJson = false;    // `list --json`
};

CtlInvocation ParseCtlArguments (const std::vector<std::string>& arguments);

// The whole help, or one command's part of it (empty for an unknown command).
std::string CtlHelp();
std::string CtlCommandHelp (const std::string& command);
