/*
 * Sends one control request to a running daemon and reports the outcome as text and as an exit
 * code. RunCtl parses the arguments, connects, makes a single call and inspects the type of the
 * reply. For a listing, the daemon's JSON is either printed as it came or parsed and handed to
 * PrintListing, which formats each unit on one line with the help of FirmwareText and FaultsText.
 * The exit code is 0 for success, 1 for a refusal or an unusable reply, 2 for wrong usage and 3
 * when the daemon cannot be reached or the call fails.
 */
#include "Tool/Commands.h"

#include "Client/WireClient.h"
#include "Ctl/CtlArguments.h"
#include "Json/JsonText.h"
#include "Server/SocketPath.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <map>

namespace
{
// Bounds the connect, the send and the wait for the reply alike.
constexpr int replyTimeoutMs = 5000;

// One byte per part, highest first: 0x02000201 becomes "2.0.2 build 1".
juce::String FirmwareText (uint32_t version)
{
    return juce::String (version >> 24) + "." + juce::String ((version >> 16) & 0xFF) + "."
         + juce::String ((version >> 8) & 0xFF) + " build " + juce::String (version & 0xFF);
}

// Lists the faults that are set, or "none". Each lookup has a default meaning "not set", so a
// property absent from the listing is simply left out.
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
    // Codes arrive as text and are compared as text, so eight zero digits are the form that counts
    // as no fault.
    if (faults.getProperty ("eraseError", "0x00000000").toString() != "0x00000000")
        parts.add ("erase-error=" + faults.getProperty ("eraseError", "").toString());
    for (const char* flag : { "neverReady", "finaliseNeverFinishes", "finaliseFails", "noDeviceUid", "noDeviceId" })
        if (static_cast<bool> (faults.getProperty (flag, false)))
            parts.add (flag);
    // Tested for presence, not for its value: 0 is a real setting and prints as "vanish-after=0".
    if (! faults.getProperty ("vanishAfterBlocks", juce::var()).isVoid())
        parts.add ("vanish-after=" + faults.getProperty ("vanishAfterBlocks", "").toString());
    if (static_cast<int> (faults.getProperty ("replyDelayMs", 0)) != 0)
        parts.add ("slow-replies=" + faults.getProperty ("replyDelayMs", "").toString() + "ms");
    if (faults.getProperty ("refuseOpen", "0x00000000").toString() != "0x00000000")
        parts.add ("refuse-open=" + faults.getProperty ("refuseOpen", "").toString());
    if (faults.getProperty ("goneAnswer", "0x00000000").toString() != "0x00000000")
        parts.add ("gone-answers=" + faults.getProperty ("goneAnswer", "").toString());
    return parts.isEmpty() ? "none" : parts.joinIntoString (" ");
}

// Prints one line per unit; anything that is not an array is treated like an empty listing.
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
        // The listing carries versions as hexadecimal text; the number is needed only to spell out
        // the dotted form beside it.
        const uint32_t firmware = uint32_t (text ("firmware").getHexValue64());
        const uint32_t nextFirmware = uint32_t (text ("firmwareAfterPowerCycle").getHexValue64());
        const juce::String held = text ("heldBy").isEmpty() ? juce::String() : " held-by-" + text ("heldBy");
        // When there is no imageCrc, the received byte count decides the wording: "none" if
        // nothing has arrived, "not-whole" if part of an image has.
        const juce::String line =
            text ("key") + "  uid=" + text ("uid", "(none)") + "  device-id=" + text ("deviceId", "(none)")
            + "  rev=" + text ("hardwareRevision") + "." + text ("hardwareSubRevision")
            + "  fw=" + text ("firmware") + " (" + FirmwareText (firmware) + ")"
            + "  service=" + text ("serviceId") + held
            + "  state=" + text ("state") + "  bytes=" + text ("bytesReceived")
            + "  refused-busy=" + text ("blocksRefusedBusy") + "  erases=" + text ("erases") + "  crc=" + text ("imageCrc", text ("bytesReceived") == "0" ? "none" : "not-whole")
            + "  after-power-cycle=" + text ("firmwareAfterPowerCycle") + " (" + FirmwareText (nextFirmware) + ") "
            + text ("deviceIdAfterPowerCycle", "(none)")
            + "  faults=" + FaultsText (unit.getProperty ("faults", juce::var()));
        std::puts (line.toRawUTF8());
    }
}

}

// Errors go to stderr and results to stdout, so the output of a listing can be piped on its own.
int RunCtl (const std::vector<std::string>& arguments)
{
    const CtlInvocation invocation = ParseCtlArguments (arguments);
    if (invocation.action == CtlInvocation::Action::Help)
    {
        std::fputs (invocation.text.c_str(), stdout);
        return 0;
    }
    if (invocation.action == CtlInvocation::Action::Usage)
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: %s (see ctl --help)\n", invocation.text.c_str());
        return 2;
    }
    const UnitWire::Control& request = invocation.request;
    const bool printJson = invocation.printJson;
    std::string socketPath = invocation.socketPath;

    // A path given in the arguments wins; the default is worked out only without one.
    if (socketPath.empty())
        socketPath = DefaultSocketPath();
    WireClient client;
    if (auto error = client.Connect (socketPath, replyTimeoutMs); ! error.empty())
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
    // The server sends this type instead of a ControlReply when it could not accept the frame or
    // the client at all.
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
    // Here the request was understood but not carried out, and the reply's text says why.
    if (answer->result != UnitWire::Result::success)
    {
        std::fprintf (stderr, "vrx-unit-sim ctl: %s\n", answer->text.c_str());
        return 1;
    }

    // Other commands print nothing on success; the exit code tells.
    if (request.command == UnitWire::ControlCommand::List)
    {
        if (printJson)
            std::puts (answer->text.c_str());
        else
        {
            juce::var units;
            if (auto error = JsonText::Parse (answer->text, units); error.isNotEmpty())
            {
                std::fprintf (stderr, "vrx-unit-sim ctl: the daemon's listing is %s\n", error.toRawUTF8());
                return 1;
            }
            PrintListing (units);
        }
    }
    return 0;
}
