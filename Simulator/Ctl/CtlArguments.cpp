#include "Ctl/CtlArguments.h"

#include "Json/JsonText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>

namespace
{
using Arguments = std::vector<std::string>;

const char* const helpIntroduction =
    "usage: vrx-unit-sim ctl [--socket PATH] COMMAND [ARGUMENTS]\n"
    "\n"
    "Controls a running daemon (at PATH, else $VRX_UNIT_SOCKET, else\n"
    "$XDG_RUNTIME_DIR/vrx-units.sock, else /tmp/vrx-units-<uid>/units.sock).\n"
    "Units are named by their key (the unit file's \"key\", by default its \"uid\").\n"
    "Only a daemon of this user (or root) in a folder only this user controls\n"
    "is trusted. `ctl COMMAND --help` shows one command.\n"
    "\n";

const char* const helpExitStatus =
    "\n"
    "Exit status: 0 done, 1 the daemon refused, 2 bad command line, 3 no daemon.\n";

// Ties a command to its help; the name the user types comes from ControlCommandName, not from the
// text.
struct CommandHelp
{
    UnitWire::ControlCommand command;
    const char* text;
};

const CommandHelp commandHelp[] = {
    { UnitWire::ControlCommand::List,
      "  list [--json]          every unit, one a line: key, device UID, device-id,\n"
      "                         hardware revision, firmware, service id, who holds\n"
      "                         it, state (idle, erasing, erased, erase-failed,\n"
      "                         programming, finalising, finalised, finalise-failed,\n"
      "                         unplugged), bytes received, CRC-32 of the store, the\n"
      "                         firmware and device-id after a power-cycle, faults;\n"
      "                         --json prints the same as a JSON list\n" },
    { UnitWire::ControlCommand::Plug,
      "  plug KEY [UNIT OPTIONS]  plug in a new unit; with no options, plug a known\n"
      "                         unplugged unit back in (it comes up as after a\n"
      "                         power-cycle). Unit options:\n"
      "      --uid TEXT | --no-uid          \"device UID\" (default: KEY)\n"
      "      --device-id HEX | --no-device-id\n"
      "      --revision N  --sub-revision N  hardware revision (0-65535) and sub-revision (0-15)\n"
      "      --firmware HEX  --secondary HEX  version words (default 0x01000007, 0)\n"
      "      --erase-ms N  --not-ready-ms N   erase time, busy time after each block\n"
      "      --finalise-ms N                  time from finalise to its result\n"
      "      --json UNIT                      the unit as unit-file JSON instead\n" },
    { UnitWire::ControlCommand::Unplug,
      "  unplug KEY             the unit goes away (a removal); its store stays\n" },
    { UnitWire::ControlCommand::PowerCycle,
      "  power-cycle KEY        a removal, then an arrival running what the store\n"
      "                         holds: a finalised image's version and device-id,\n"
      "                         after a bare erase the factory firmware 0x01000007,\n"
      "                         otherwise what it ran before\n" },
    { UnitWire::ControlCommand::Hold,
      "  hold KEY               play another application holding the unit: opens\n"
      "                         get 0xE00002C5 (exclusive access) until release\n" },
    { UnitWire::ControlCommand::Release,
      "  release KEY            end a hold\n" },
    { UnitWire::ControlCommand::SetFaults,
      "  set-faults KEY FAULT...  add faults to the unit:\n"
      "      --fail-read OFFSET   reads of this register fail (repeatable, at most 32)\n"
      "      --erase-error BITS   the erase ends with these status bits (of 0x00D40000)\n"
      "      --never-ready        selector 29 always answers 0\n"
      "      --finalise-never-finishes   bit 17 never comes\n"
      "      --finalise-fails     finalise sets bit 17 alone\n"
      "      --vanish-after N     the unit goes away after N blocks\n"
      "      --no-uid             the service has no \"device UID\"\n"
      "      --no-device-id       the parent has no \"device-id\"\n"
      "      --slow-replies MS    every reply about the unit comes MS late\n"
      "      --refuse-open CODE   every open answers CODE (0xE00002D5 a driver that\n"
      "                           says busy, 0xE00002E2 a missing entitlement)\n"
      "      --gone-answers CODE  once the unit has gone, calls on a connection\n"
      "                           opened before answer CODE (default 0xE00002C0)\n"
      "      --json FAULTS        the faults as unit-file JSON instead\n" },
    { UnitWire::ControlCommand::ClearFaults,
      "  clear-faults KEY       remove every fault\n" },
};

// Carries only the problem; the request and socket path keep their defaults, as they do in Help.
CtlInvocation Usage (const std::string& problem)
{
    CtlInvocation invocation;
    invocation.action = CtlInvocation::Action::Usage;
    invocation.text = problem;
    return invocation;
}

CtlInvocation Help (const std::string& text)
{
    CtlInvocation invocation;
    invocation.action = CtlInvocation::Action::Help;
    invocation.text = text;
    return invocation;
}

// The options of `plug` and `set-faults`, turned into unit-file JSON.
struct OptionTable
{
    const char* option;
    const char* property;
    // Value stores the next argument as text, and ListValue adds it to an array, so the option can
    // be repeated. Flag stores true and Null stores a null, and neither takes an argument. A
    // stored null is not the same as a missing property: ParseCtlArguments fills in a missing
    // "uid" but leaves a null one.
    enum Kind { Value, Flag, ListValue, Null } kind;
};

// Two options may write the same property, and then the later one wins: `--uid A --no-uid` ends
// with a null uid.
constexpr OptionTable unitOptions[] = {
    { "--uid", "uid", OptionTable::Value },
    { "--no-uid", "uid", OptionTable::Null },
    { "--device-id", "deviceId", OptionTable::Value },
    { "--no-device-id", "deviceId", OptionTable::Null },
    { "--revision", "hardwareRevision", OptionTable::Value },
    { "--sub-revision", "hardwareSubRevision", OptionTable::Value },
    { "--firmware", "firmware", OptionTable::Value },
    { "--secondary", "secondaryVersion", OptionTable::Value },
    { "--erase-ms", "eraseMs", OptionTable::Value },
    { "--not-ready-ms", "notReadyMs", OptionTable::Value },
    { "--finalise-ms", "finaliseMs", OptionTable::Value },
};

constexpr OptionTable faultOptions[] = {
    { "--fail-read", "failingReads", OptionTable::ListValue },
    { "--erase-error", "eraseError", OptionTable::Value },
    { "--never-ready", "neverReady", OptionTable::Flag },
    { "--finalise-never-finishes", "finaliseNeverFinishes", OptionTable::Flag },
    { "--finalise-fails", "finaliseFails", OptionTable::Flag },
    { "--vanish-after", "vanishAfterBlocks", OptionTable::Value },
    { "--no-uid", "noDeviceUid", OptionTable::Flag },
    { "--no-device-id", "noDeviceId", OptionTable::Flag },
    { "--slow-replies", "replyDelayMs", OptionTable::Value },
    { "--refuse-open", "refuseOpen", OptionTable::Value },
    { "--gone-answers", "goneAnswer", OptionTable::Value },
};

// Reads options from `first` on into a JSON object; `--json TEXT` replaces them.
// Returns an error text, empty on success.
template <size_t N>
std::string OptionsToJson (const Arguments& arguments, size_t first, const OptionTable (&table)[N], juce::var& json,
                           bool& anyOption)
{
    // The var owns the object, and the raw pointer is good only while it does. The `--json` branch
    // hands the var to the parser but returns on every path, so the pointer is not used after
    // that.
    auto* object = new juce::DynamicObject();
    json = juce::var (object);
    anyOption = false;
    for (size_t i = first; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument == "--json")
        {
            if (i + 1 >= arguments.size())
                return "--json needs a value";
            // The parser's message gets the option's name in front, so the user can see which
            // argument is at fault.
            if (auto error = JsonText::ParseObject (arguments[i + 1], json);
                error.isNotEmpty())
                return "--json: " + error.toStdString();
            anyOption = true;
            if (i + 2 != arguments.size())
                return "--json comes alone";
            return {};
        }
        // Only an exact match counts, so `--erase-ms=50` is an unknown option and `--erase-ms 50`
        // is right.
        const auto* entry = std::find_if (std::begin (table), std::end (table),
                                          [&] (const OptionTable& e) { return argument == e.option; });
        if (entry == std::end (table))
            return "unknown option '" + argument + "'";
        anyOption = true;
        switch (entry->kind)
        {
            case OptionTable::Flag: object->setProperty (entry->property, true); break;
            case OptionTable::Null: object->setProperty (entry->property, juce::var()); break;
            case OptionTable::Value:
            case OptionTable::ListValue:
            {
                if (i + 1 >= arguments.size())
                    return argument + " needs a value";
                // The next argument is taken as the value whatever it looks like, and ++i keeps
                // the loop from reading it again as an option. The value stays text: `--erase-ms
                // 50` stores "50", not a number, and its range is not checked here.
                juce::String value;
                if (! JsonText::ToText (arguments[++i], value))
                    return argument + ": the value must be UTF-8 text";
                if (entry->kind == OptionTable::Value)
                    object->setProperty (entry->property, value);
                else
                {
                    // On first use the property is missing and the list starts empty. `--fail-read
                    // 0x10 --fail-read 0x14` ends as the array "0x10", "0x14".
                    juce::var list = object->getProperty (entry->property);
                    if (! list.isArray())
                        list = juce::Array<juce::var>();
                    list.append (value);
                    object->setProperty (entry->property, list);
                }
                break;
            }
        }
    }
    return {};
}
}

std::string CtlHelp()
{
    std::string text = helpIntroduction;
    for (const auto& entry : commandHelp)
        text += entry.text;
    return text + helpExitStatus;
}

// Returns an empty text for an unknown command. ParseCtlArguments asks only after it has found the
// command in the table.
std::string CtlCommandHelp (const std::string& command)
{
    for (const auto& entry : commandHelp)
        if (command == UnitWire::ControlCommandName (entry.command))
            return std::string ("usage: vrx-unit-sim ctl [--socket PATH] ") + (entry.text + 2) + helpExitStatus;
    return {};
}

// The order of the checks decides which message the user gets: socket, command, help, then unit
// key and options. A request for help therefore wins over a missing key or a bad option.
CtlInvocation ParseCtlArguments (const std::vector<std::string>& allArguments)
{
    Arguments arguments = allArguments;
    std::string socketPath;
    // `--socket` counts only in front of the command. It is cut out with its path, so that from
    // here on index 0 is the command and index 1 the key.
    if (! arguments.empty() && arguments[0] == "--socket")
    {
        if (arguments.size() < 2)
            return Usage ("--socket needs a path");
        socketPath = arguments[1];
        arguments.erase (arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty())
        return Usage ("no command");
    if (arguments[0] == "-h" || arguments[0] == "--help")
        return Help (CtlHelp());

    const auto* named = std::find_if (std::begin (commandHelp), std::end (commandHelp), [&] (const CommandHelp& entry) {
        return arguments[0] == UnitWire::ControlCommandName (entry.command);
    });
    if (named == std::end (commandHelp))
        return Usage ("unknown command '" + arguments[0] + "'");
    // `ctl plug --help`, or --help anywhere among the command's arguments.
    if (std::find_if (arguments.begin() + 1, arguments.end(),
                      [] (const std::string& a) { return a == "--help" || a == "-h"; }) != arguments.end())
        return Help (CtlCommandHelp (arguments[0]));

    CtlInvocation invocation;
    invocation.action = CtlInvocation::Action::Send;
    // Stays empty when no `--socket` was given.
    invocation.socketPath = socketPath;
    UnitWire::Control& request = invocation.request;
    request.command = named->command;
    if (request.command == UnitWire::ControlCommand::List)
    {
        // `list` names no unit, so it returns before the key check with an empty target. Giving
        // `--json` twice does no harm.
        for (size_t i = 1; i < arguments.size(); ++i)
        {
            if (arguments[i] != "--json")
                return Usage ("list takes only --json");
            invocation.printJson = true;
        }
        return invocation;
    }

    // rfind with position 0 tests only the start of the text. Refusing a leading dash makes `plug
    // --uid A` report the missing key instead of plugging in a unit called "--uid".
    if (arguments.size() < 2 || arguments[1].rfind ("-", 0) == 0)
        return Usage (arguments[0] + " needs a unit key");
    request.target = arguments[1];
    const bool plug = request.command == UnitWire::ControlCommand::Plug;
    const bool takesOptions = plug || request.command == UnitWire::ControlCommand::SetFaults;
    if (! takesOptions)
    {
        // So `unplug A B` is refused rather than acting on A alone.
        if (arguments.size() > 2)
            return Usage (arguments[0] + " takes only a unit key");
        return invocation;
    }

    juce::var json;
    bool anyOption = false;
    // Options start at index 2, after the command and the key. Each command has its own table, so
    // a fault option given to `plug` is reported as unknown.
    const std::string error = plug ? OptionsToJson (arguments, 2, unitOptions, json, anyOption)
                                   : OptionsToJson (arguments, 2, faultOptions, json, anyOption);
    if (! error.empty())
        return Usage (error);
    // `plug` may come without options, which asks for a known unit to be plugged back in;
    // `set-faults` would have nothing to do.
    if (! plug && ! anyOption)
        return Usage ("set-faults needs at least one fault");
    const bool fromOptions = std::find (arguments.begin(), arguments.end(), "--json") == arguments.end();
    // The key serves as uid when no option spoke of one: `plug A --revision 3` sends
    // hardwareRevision "3" and uid "A". After `--no-uid` the property is there with a null value,
    // so it stays null.
    if (plug && anyOption && fromOptions && ! json.hasProperty ("uid"))
    {
        juce::String uid;
        if (! JsonText::ToText (request.target, uid))
            return Usage ("the unit key must be UTF-8 text");
        json.getDynamicObject()->setProperty ("uid", uid);
    }
    // Without options the argument stays empty, which keeps a bare `plug A` apart from one that
    // describes a unit. The flag passed to toString puts the JSON on one line.
    if (anyOption)
        request.argument = juce::JSON::toString (json, true).toStdString();
    return invocation;
}
