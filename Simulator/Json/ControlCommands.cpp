/*
 * Turns one control request into calls on the bus and turns the outcome back into a reply.
 * Commands that need just a unit key hand it straight to the bus, while plugging in a described
 * unit and setting faults first read the request's argument as JSON. Every route but the listing
 * ends in the same two helpers, so a failure is a bad-argument reply carrying the error text.
 */
#include "Json/ControlCommands.h"

#include "Json/JsonText.h"
#include "Json/UnitJson.h"

namespace
{
using UnitWire::ControlCommand;
using UnitWire::ControlReply;

ControlReply Done (const std::string& error)
{
    // The bus reports failure as text, so an empty string means success and its result can be
    // passed here unchanged.
    if (error.empty())
        return { UnitWire::Result::success, {} };
    return { UnitWire::Result::badArgument, error };
}

ControlReply Failed (const juce::String& error)
{
    return { UnitWire::Result::badArgument, error.toStdString() };
}

ControlReply Plug (UnitBus& bus, const UnitWire::Control& request)
{
    // Without an argument the target must be a known unit that is unplugged; with one, the
    // argument describes the unit to plug in.
    if (request.argument.empty())
    {
        // A known unit plugged back in comes up as after a power-cycle.
        const UnitBus::Slot* slot = bus.Find (request.target);
        if (slot == nullptr)
            return Done ("no unit '" + request.target + "' (describe a new one)");
        if (slot->present)
            return Done ("unit '" + request.target + "' is plugged in already");
        return Done (bus.PowerCycle (request.target));
    }

    juce::var json;
    if (auto error = JsonText::Parse (request.argument, json); error.isNotEmpty())
        return Failed (error);
    juce::String key;
    if (! JsonText::ToText (request.target, key))
        return Failed ("a unit key must be UTF-8 text");
    // The target only fills in a missing key: with target "a" and {"key":"b"}, ParseUnit sees b.
    if (JsonText::IsObject (json) && key.isNotEmpty() && ! json.hasProperty ("key"))
        json.getDynamicObject()->setProperty ("key", key);
    UnitDescription unit;
    if (auto error = UnitJson::ParseUnit (json, unit); error.isNotEmpty())
        return Failed (error);
    return Done (bus.Plug (unit));
}

ControlReply ChangeFaults (UnitBus& bus, const UnitWire::Control& request, bool clear)
{
    UnitBus::Slot* slot = bus.Find (request.target);
    if (slot == nullptr)
        return Done ("no unit '" + request.target + "'");
    if (clear)
        slot->unit->Faults() = UnitFaults {};
    else
    {
        juce::var json;
        if (auto error = JsonText::Parse (request.argument, json); error.isNotEmpty())
            return Failed (error);
        if (auto error = UnitJson::MergeFaults (json, slot->unit->Faults()); error.isNotEmpty())
            return Failed (error);
    }
    // The faults were edited through the slot, without a bus call, so the bus has to be told.
    bus.MarkChanged();
    return Done ({});
}
}

UnitWire::ControlReply RunControlCommand (UnitBus& bus, const UnitWire::Control& request)
{
    switch (request.command)
    {
        case ControlCommand::List:
            return { UnitWire::Result::success, juce::JSON::toString (UnitJson::ListingOf (bus), true).toStdString() };
        case ControlCommand::Plug: return Plug (bus, request);
        case ControlCommand::Unplug: return Done (bus.Unplug (request.target));
        case ControlCommand::PowerCycle: return Done (bus.PowerCycle (request.target));
        case ControlCommand::Hold: return Done (bus.Hold (request.target));
        case ControlCommand::Release: return Done (bus.Release (request.target));
        case ControlCommand::SetFaults: return ChangeFaults (bus, request, false);
        case ControlCommand::ClearFaults: return ChangeFaults (bus, request, true);
    }
    return Done ("unknown command");
}
