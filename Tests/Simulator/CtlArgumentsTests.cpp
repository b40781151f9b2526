// The `ctl` command line: requests, each command's own help, and usage errors.

#include "Ctl/CtlArguments.h"

#include <gtest/gtest.h>

namespace
{
using Action = CtlInvocation::Action;

// Shared by the help and the usage tables. The text is looked for as a substring of the whole
// output.
struct Case
{
    std::vector<std::string> arguments;
    Action action;
    const char* text;   // a part of the help or the usage error
};

TEST (CtlArguments, EachCommandHasItsOwnHelp)
{
    // The third row shows that --help wins even after a key and an option that would otherwise
    // make a request.
    const Case cases[] = {
        { { "--help" }, Action::Help, "clear-faults KEY" },
        { { "plug", "--help" }, Action::Help, "--device-id HEX" },
        { { "plug", "k", "--firmware", "0x1", "--help" }, Action::Help, "usage: vrx-unit-sim ctl [--socket PATH] plug KEY" },
        { { "set-faults", "-h" }, Action::Help, "--slow-replies MS" },
        { { "list", "--help" }, Action::Help, "list [--json]" },
        { { "power-cycle", "--help" }, Action::Help, "power-cycle KEY" },
    };
    for (const auto& c : cases)
    {
        const CtlInvocation invocation = ParseCtlArguments (c.arguments);
        EXPECT_EQ (invocation.action, c.action) << c.arguments[0];
        EXPECT_NE (invocation.text.find (c.text), std::string::npos) << invocation.text;
        EXPECT_EQ (invocation.text.back(), '\n');
    }
    // Looks for another command's name, since the row above would also pass if plug printed the
    // help of every command.
    EXPECT_EQ (ParseCtlArguments ({ "plug", "--help" }).text.find ("set-faults"), std::string::npos)
        << "only the command's own part";
}

TEST (CtlArguments, BadCommandLinesSayWhatIsWrong)
{
    // Each row breaks one rule. The bytes C0 and F5 cannot occur in UTF-8, so they are refused
    // both inside --json and as a plain option value. In the last row each option would do by
    // itself; the pair is what is refused.
    const Case cases[] = {
        { {}, Action::Usage, "no command" },
        { { "--socket" }, Action::Usage, "--socket needs a path" },
        { { "dance" }, Action::Usage, "unknown command" },
        { { "plug" }, Action::Usage, "needs a unit key" },
        { { "unplug", "a", "b" }, Action::Usage, "takes only a unit key" },
        { { "list", "--all" }, Action::Usage, "list takes only --json" },
        { { "set-faults", "a" }, Action::Usage, "at least one fault" },
        { { "set-faults", "a", "--fail-read" }, Action::Usage, "needs a value" },
        { { "plug", "k", "--json", "[]" }, Action::Usage, "must be a JSON object" },
        { { "plug", "k", "--json", "\"\xC0\xC0\xC0:\x92" }, Action::Usage, "not UTF-8" },
        { { "plug", "k", "--uid", "\xF5\x80" }, Action::Usage, "UTF-8" },
        { { "plug", "k", "--json", std::string (100000, '[') }, Action::Usage, "levels deep" },
        { { "plug", "k", "--json", "{}", "--uid", "x" }, Action::Usage, "--json comes alone" },
    };
    for (const auto& c : cases)
    {
        const CtlInvocation invocation = ParseCtlArguments (c.arguments);
        // Labelled by the expected text, because the first row has no arguments and arguments[0]
        // would not exist.
        EXPECT_EQ (invocation.action, c.action) << c.text;
        EXPECT_NE (invocation.text.find (c.text), std::string::npos) << invocation.text;
    }
}

TEST (CtlArguments, OptionsBecomeTheRequest)
{
    // With no --uid given, the key "extra" also becomes the uid. The argument is compared as exact
    // text, so field order and spacing count, and the device ID stays the string that was typed.
    const CtlInvocation plug = ParseCtlArguments ({ "--socket", "/x/s.sock", "plug", "extra", "--device-id", "0xA016" });
    ASSERT_EQ (plug.action, Action::Send);
    EXPECT_EQ (plug.socketPath, "/x/s.sock");
    EXPECT_EQ (plug.request.command, UnitWire::ControlCommand::Plug);
    EXPECT_EQ (plug.request.target, "extra");
    EXPECT_EQ (plug.request.argument, R"({"deviceId": "0xA016", "uid": "extra"})");

    // A repeated --fail-read adds to one list in the order given, and an option without a value
    // becomes true.
    const CtlInvocation faults = ParseCtlArguments ({ "set-faults", "a", "--fail-read", "0x700", "--fail-read", "0x704", "--never-ready" });
    ASSERT_EQ (faults.action, Action::Send);
    EXPECT_EQ (faults.request.argument, R"({"failingReads": ["0x700", "0x704"], "neverReady": true})");

    // On list, --json sets a flag for printing; on plug it carries the argument itself.
    const CtlInvocation list = ParseCtlArguments ({ "list", "--json" });
    EXPECT_TRUE (list.printJson);
    // Without options no uid is filled in, unlike the plug above: an empty argument stands for a
    // unit already known by its key.
    EXPECT_EQ (ParseCtlArguments ({ "plug", "a008" }).request.argument, "") << "a known unit plugged back in";
}
}
