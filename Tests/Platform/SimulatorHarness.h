#pragma once

// The unit simulator daemon, in-process on a socket in a temporary folder, for
// tests and benchmarks of the platform layer. It serves on its own thread (the
// layer's calls wait for replies) and points VRX_UNIT_SOCKET at itself.
// Control commands go over the wire, as `vrx-unit-sim ctl` sends them, so the
// units are only ever touched on the daemon's thread.

#include "Bus/UnitBus.h"
#include "Server/UnitServer.h"
#include "Unit/UnitDescription.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace PlatformTest
{
// A unit with a "device UID" of "VRX-<key>", no waiting for erases or between
// blocks, secondary version 0x00050006 and sub-revision 3.
UnitDescription Unit (const std::string& key, uint16_t deviceId, uint16_t revision, uint32_t firmware);

// A fresh folder under /tmp, removed with everything in it at the end.
class TemporaryFolder final
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    std::string path;
};

// Real time, plus however far the test has moved it on: a test skips a unit's
// erase or finalise time instead of waiting for it.
class AdvancingClock final : public SimClock
{
public:
    Duration Now() const override { return steady.Now() + Duration (offset.load()); }
    void Advance (Duration by) { offset += by.count(); }

private:
    SteadySimClock steady;
    std::atomic<Duration::rep> offset { 0 };
};

class SimulatorHarness final
{
public:
    explicit SimulatorHarness (std::vector<UnitDescription> units, UnitServer::PeerPolicy policy = {});
    ~SimulatorHarness();

    SimulatorHarness (const SimulatorHarness&) = delete;
    SimulatorHarness& operator= (const SimulatorHarness&) = delete;

    // The daemon goes away: its socket closes and every client's with it.
    void Stop();

    // A control command; returns its error text, empty on success.
    std::string Control (UnitWire::ControlCommand command, const std::string& target, const std::string& argument = {});

    // The `ctl list --json` object of one unit.
    juce::var Listing (const std::string& key);

    const std::string& SocketPath() const { return socketPath; }

    // Moves the units' time on; safe from any thread.
    void AdvanceClock (SimClock::Duration by) { clock.Advance (by); }

private:
    TemporaryFolder folder;
    std::string socketPath;
    AdvancingClock clock;
    UnitBus bus;
    std::unique_ptr<UnitServer> server;
    std::atomic<bool> running { true };
    std::thread thread;
};
}
