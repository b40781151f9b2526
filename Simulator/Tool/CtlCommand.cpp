#include "Tool/Commands.h"

#include "Client/WireClient.h"
#include "Json/UnitJson.h"
#include "Server/SocketPath.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <map>

const char* const ctlHelp =
    "usage: vrx-unit-sim ctl [--socket PATH] COMMAND [ARGUMENTS]\n"
    "\n"
    "Controls a running daemon (at PATH, else $VRX_UNIT_SOCKET, else\n"
    "$XDG_RUNTIME_DIR/vrx-units.sock, else /tmp/vrx-units-<uid>/units.sock).\n"
    "Units are named by their key (the unit file's \"key\", by default its \"uid\").\n"
    "\n"
    "  list [--json]          every unit, one a line: key, device UID, device-id,\n"
    "                         hardware revision, firmware, service id, who holds\n"
    "                         it, state (idle, erasing, erased, erase-failed,\n"
    "                         programming, finalising, finalised, finalise-failed,\n"
    "                         unplugged), bytes received, CRC-32 of the store, the\n"
    "                         firmware and device-id after a power-cycle, faults;\n"
    "                         --json prints the same as a JSON list\n"
    "  plug KEY [UNIT OPTIONS]  plug in a new unit; with no options, plug a known\n"
    "                         unplugged unit back in (it comes up as after a\n"
    "                         power-cycle). Unit options:\n"
    "      --uid TEXT | --no-uid          \"device UID\" (default: KEY)\n"
    "      --device-id HEX | --no-device-id\n"
    "      --revision N  --sub-revision N  hardware revision (0-65535) and sub-revision (0-15)\n"
    "      --firmware HEX  --secondary HEX  version words (default 0x01000007, 0)\n"
    "      --erase-ms N  --not-ready-ms N   erase time, busy time after each block\n"
    "      --finalise-ms N                  time from finalise to its result\n"
    "      --json UNIT                      the unit as unit-file JSON instead\n"
    "  unplug KEY             the unit goes away (a removal); its store stays\n"
    "  power-cycle KEY        a removal, then an arrival running what the store\n"
    "                         holds: a finalised image's version and device-id,\n"
    "                         after a bare erase the factory firmware 0x01000007,\n"
    "                         otherwise what it ran before\n"
    "  hold KEY               play another application holding the unit: opens\n"
    "                         get 0xE00002D5 (exclusive access) until release\n"
    "  release KEY            end a hold\n"
    "  set-faults KEY FAULT...  add faults to the unit:\n"
    "      --fail-read OFFSET   reads of this register fail (repeatable)\n"
    "      --erase-error BITS   the erase ends with these status bits (of 0x00D40000)\n"
    "      --never-ready        selector 29 always answers 0\n"
    "      --finalise-never-finishes   bit 17 never comes\n"
    "      --finalise-fails     finalise sets bit 17 alone\n"
    "      --vanish-after N     the unit goes away after N blocks\n"
    "      --no-uid             the service has no \"device UID\"\n"
    "      --no-device-id       the parent has no \"device-id\"\n"
    "      --slow-replies MS    every reply about the unit comes MS late\n"
    "      --json FAULTS        the faults as unit-file JSON instead\n"
    "  clear-faults KEY       remove every fault\n"
    "\n"
    "Exit status: 0 done, 1 the daemon refused, 2 bad command line, 3 no daemon.\n";

namespace
{
using Arguments = std::vector<std::string>;

constexpr int replyTimeoutMs = 5000;

int Usage (const std::string& problem)
{
    std::fprintf (stderr, "vrx-unit-sim ctl: %s (see ctl --help)\n", problem.c_str());
    return 2;
}

// The options of `plug` and `set-faults`, turned into unit-file JSON.
struct OptionTable
{
    const char* option;
    const char* property;
    enum Kind { Value, Flag, ListValue, Null } kind;
};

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
};

// Reads options from `first` on into a JSON object; `--json TEXT` replaces them.
// Returns an error text, empty on success.
template <size_t N>
std::string OptionsToJson (const Arguments& arguments, size_t first, const OptionTable (&table)[N], juce::var& json,
                           bool& anyOption)
{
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
            if (const auto parsed = juce::JSON::parse (juce::String (arguments[i + 1]), json); parsed.failed())
                return "--json: " + parsed.getErrorMessage().toStdString();
            anyOption = true;
            if (i + 2 != arguments.size())
                return "--json comes alone";
            return {};
        }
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
                const juce::String value (arguments[++i]);
                if (entry->kind == OptionTable::Value)
                    object->setProperty (entry->property, value);
                else
                {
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

juce::String FirmwareText (uint32_t version)
{
    return juce::String (version >> 24) + "." + juce::String ((version >> 16) & 0xFF) + "."
         + juce::String ((version >> 8) & 0xFF) + " build " + juce::String (version & 0xFF);
}

juce::String FaultsText (const juce::var& faults)
{
    juce::StringArray parts;
    const juce::var reads = faults.getProperty ("failingReads", juce::var());
    if (reads.isArray() && reads.size() > 0)
    {
        juce::StringArray offsets;
        for (const auto& offset : *reads.getArray())
            offsets.add (offset.toString());
        parts.add ("fail-read=" + offsets.joinIntoString (","));
    }
    if (faults.getProperty ("eraseError", "0x00000000").toString() != "0x00000000")
        parts.add ("erase-error=" + faults.getProperty ("eraseError", "").toString());
    for (const char* flag : { "neverReady", "finaliseNeverFinishes", "finaliseFails", "noDeviceUid", "noDeviceId" })
        if (static_cast<bool> (faults.getProperty (flag, false)))
            parts.add (flag);
    if (! faults.getProperty ("vanishAfterBlocks", juce::var()).isVoid())
        parts.add ("vanish-after=" + faults.getProperty ("vanishAfterBlocks", "").toString());
    if (static_cast<int> (faults.getProperty ("replyDelayMs", 0)) != 0)
        parts.add ("slow-replies=" + faults.getProperty ("replyDelayMs", "").toString() + "ms");
    return parts.isEmpty() ? "none" : parts.joinIntoString (" ");
}

void PrintListing (const juce::var& units)
{
    if (! units.isArray() || units.size() == 0)
    {
        std::puts ("no units");
        return;
    }
    for (const auto& unit : *units.getArray())
    {
        auto text = [&unit] (const char* name, const char* absent = "-") {
            const juce::var v = unit.getProperty (name, juce::var());
            return v.isVoid() ? juce::String (absent) : v.toString();
        };
        const uint32_t firmware = uint32_t (text ("firmware").getHexValue64());
        const uint32_t nextFirmware = uint32_t (text ("firmwareAfterPowerCycle").getHexValue64());
        const juce::String held = text ("heldBy").isEmpty() ? juce::String() : " held-by-" + text ("heldBy");
        const juce::String line =
            text ("key") + "  uid=" + text ("uid", "(none)") + "  device-id=" + text ("deviceId", "(none)")
            + "  rev=" + text ("hardwareRevision") + "." + text ("hardwareSubRevision")
            + "  fw=" + text ("firmware") + " (" + FirmwareText (firmware) + ")"
            + "  service=" + text ("serviceId") + held
            + "  state=" + text ("state") + "  bytes=" + text ("bytesReceived") + "  crc=" + text ("storeCrc")
            + "  after-power-cycle=" + text ("firmwareAfterPowerCycle") + " (" + FirmwareText (nextFirmware) + ") "
            + text ("deviceIdAfterPowerCycle", "(none)")
            + "  faults=" + FaultsText (unit.getProperty ("faults", juce::var()));
        std::puts (line.toRawUTF8());
    }
}

constexpr UnitWire::ControlCommand commands[] = {
    UnitWire::ControlCommand::List, UnitWire::ControlCommand::Plug, UnitWire::ControlCommand::Unplug,
    UnitWire::ControlCommand::PowerCycle, UnitWire::ControlCommand::Hold, UnitWire::ControlCommand::Release,
    UnitWire::ControlCommand::SetFaults, UnitWire::ControlCommand::ClearFaults,
};
}

int RunCtl (const std::vector<std::string>& allArguments)
{
    Arguments arguments = allArguments;
    std::string socketPath;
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
    {
        std::fputs (ctlHelp, stdout);
        return 0;
    }

    const auto* named = std::find_if (std::begin (commands), std::end (commands), [&] (UnitWire::ControlCommand c) {
        return arguments[0] == UnitWire::ControlCommandName (c);
    });
    if (named == std::end (commands))
        return Usage ("unknown command '" + arguments[0] + "'");

    UnitWire::Control request;
    request.command = *named;
    bool printJson = false;
    if (request.command == UnitWire::ControlCommand::List)
    {
        for (size_t i = 1; i < arguments.size(); ++i)
        {
            if (arguments[i] != "--json")
                return Usage ("list takes only --json");
            printJson = true;
        }
    }
    else
    {
        if (arguments.size() < 2 || arguments[1].rfind ("-", 0) == 0)
            return Usage (arguments[0] + " needs a unit key");
        request.target = arguments[1];
        const bool takesOptions = request.command == UnitWire::ControlCommand::Plug
                               || request.command == UnitWire::ControlCommand::SetFaults;
        if (! takesOptions && arguments.size() > 2)
            return Usage (arguments[0] + " takes only a unit key");
        if (takesOptions)
        {
            juce::var json;
            bool anyOption = false;
            const bool plug = request.command == UnitWire::ControlCommand::Plug;
            const std::string error = plug ? OptionsToJson (arguments, 2, unitOptions, json, anyOption)
                                           : OptionsToJson (arguments, 2, faultOptions, json, anyOption);
            if (! error.empty())
                return Usage (error);
            if (! plug && ! anyOption)
                return Usage ("set-faults needs at least one fault");
            const bool fromOptions = std::find (arguments.begin(), arguments.end(), "--json") == arguments.end();
            if (plug && anyOption && fromOptions && ! json.hasProperty ("uid"))
                json.getDynamicObject()->setProperty ("uid", juce::String (request.target));
            if (anyOption)
                request.argument = juce::JSON::toString (json, true).toStdString();
        }
    }

    if (socketPath.empty())
        socketPath = DefaultSocketPath();
    WireClient client;
    if (auto error = client.Connect (socketPath); ! error.empty())
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: no daemon: %s\n", error.c_str());
        return 3;
    }
    UnitWire::Message reply;
    if (auto error = client.Call (request, reply, replyTimeoutMs); ! error.empty())
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: %s\n", error.c_str());
        return 3;
    }
    if (const auto* refused = std::get_if<UnitWire::ErrorReply> (&reply.body))
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: %s\n", refused->message.c_str());
        return 1;
    }
    const auto* answer = std::get_if<UnitWire::ControlReply> (&reply.body);
    if (answer == nullptr)
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: unexpected reply\n");
        return 1;
    }
    if (answer->result != UnitWire::Result::success)
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: %s\n", answer->text.c_str());
        return 1;
    }

    if (request.command == UnitWire::ControlCommand::List)
    {
        if (printJson)
            std::puts (answer->text.c_str());
        else
            PrintListing (juce::JSON::parse (juce::String (answer->text)));
    }
    return 0;
}
