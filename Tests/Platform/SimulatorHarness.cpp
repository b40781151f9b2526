/*
 * Runs a UnitServer on a background thread over a bus of simulated units, and reaches it from the
 * test through short-lived socket clients. The constructor plugs in the units, starts listening,
 * publishes the socket path in the environment and starts the thread last; Stop undoes this by
 * joining the thread before it destroys the server. Control and Listing each open their own
 * connection, so they need the daemon to be running.
 */
#include "SimulatorHarness.h"

#include "Client/WireClient.h"
#include "Json/ControlCommands.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace PlatformTest
{
UnitDescription Unit (const std::string& key, uint16_t deviceId, uint16_t revision, uint32_t firmware)
{
    UnitDescription unit;
    unit.key = key;
    unit.deviceUid = "VRX-" + key;
    unit.deviceId = deviceId;
    unit.hardwareRevision = revision;
    unit.hardwareSubRevision = 3;
    unit.firmwareVersion = firmware;
    unit.secondaryVersion = 0x00050006;
    unit.timing.erase = SimClock::Duration { 0 };
    unit.timing.notReadyAfterBlock = SimClock::Duration { 0 };
    unit.timing.finalise = SimClock::Duration { 0 };
    return unit;
}

TemporaryFolder::TemporaryFolder()
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/vrx-platform-test-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        throw std::runtime_error ("mkdtemp failed");
    path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // The overload with an error code does not throw, which matters inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all (path, ignored);
}

SimulatorHarness::SimulatorHarness (std::vector<UnitDescription> units, UnitServer::PeerPolicy policy)
    : socketPath (folder.path + "/units.sock"), bus (clock)
{
    for (auto& unit : units)
        if (auto error = bus.Plug (std::move (unit)); ! error.empty())
            throw std::runtime_error (error);
    server = std::make_unique<UnitServer> (bus, clock, [this] (const UnitWire::Control& request) {
        return RunControlCommand (bus, request);
    });
    if (policy)
        server->SetPeerPolicy (std::move (policy));
    // Listening comes before the thread starts, so a client may connect as soon as the constructor
    // returns, and a failure here throws with no thread to join.
    if (auto error = server->Listen (socketPath); ! error.empty())
        throw std::runtime_error (error);
    setenv ("VRX_UNIT_SOCKET", socketPath.c_str(), 1);
    thread = std::thread ([this] {
        while (running)
            server->RunOnce (5);
    });
}

SimulatorHarness::~SimulatorHarness()
{
    Stop();
}

void SimulatorHarness::Stop()
{
    // The loop sees the flag after its current RunOnce pass, and the join waits for that. Only
    // then may the server go, since the thread uses it without a lock. A second call does nothing
    // more, so the destructor can follow a test's own Stop.
    running = false;
    if (thread.joinable())
        thread.join();
    server.reset();
}

std::string SimulatorHarness::Control (UnitWire::ControlCommand command, const std::string& target,
                                       const std::string& argument)
{
    // Failing to connect, getting no reply within the limit and being refused by the daemon all
    // come back as text, so a test can simply compare with "".
    WireClient client;
    if (auto error = client.Connect (socketPath); ! error.empty())
        return error;
    UnitWire::Message reply;
    if (auto error = client.Call (UnitWire::Control { command, target, argument }, reply, 5000); ! error.empty())
        return error;
    const auto* control = std::get_if<UnitWire::ControlReply> (&reply.body);
    if (control == nullptr)
        return "not a control reply";
    return control->result == UnitWire::Result::success ? std::string() : control->text;
}

// A failed call, an unexpected reply and an unknown key all give a void var, whose fields read as
// empty text and so fail a comparison with a real value.
juce::var SimulatorHarness::Listing (const std::string& key)
{
    WireClient client;
    UnitWire::Message reply;
    if (! client.Connect (socketPath).empty()
        || ! client.Call (UnitWire::Control { UnitWire::ControlCommand::List, {}, {} }, reply, 5000).empty())
        return {};
    const auto* control = std::get_if<UnitWire::ControlReply> (&reply.body);
    if (control == nullptr)
        return {};
    const juce::var units = juce::JSON::parse (juce::String (control->text));
    if (const auto* array = units.getArray())
        for (const auto& unit : *array)
            if (unit["key"].toString() == juce::String (key))
                return unit;
    return {};
}
}
