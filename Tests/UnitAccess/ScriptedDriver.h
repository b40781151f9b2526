#pragma once

// A stand-in for the simulator daemon that answers from a script, for what the
// simulated units never show: status words with done and error bits at once,
// register values beyond 32 bits, and a service of another class. It serves
// one service on a socket in a temporary folder (VRX_UNIT_SOCKET points there)
// from its own thread; every open succeeds and every call other than a
// register read answers success without outputs (selector 29: ready).

#include "SimulatorHarness.h"

#include "Wire/UnitWire.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedDriver final
{
public:
    explicit ScriptedDriver (UnitWire::ServiceRecord service);
    ~ScriptedDriver();

    ScriptedDriver (const ScriptedDriver&) = delete;
    ScriptedDriver& operator= (const ScriptedDriver&) = delete;

    // What a read of the register at `offset` answers (0 until set).
    void SetRegister (uint32_t offset, uint64_t value);

    // The service goes: subscribers are told, and listings no longer hold it.
    void RemoveService();

private:
    struct Peer
    {
        int socket = -1;
        std::vector<uint8_t> input;
        bool subscribed = false;
    };

    void Serve();
    void Accept();
    bool Read (Peer& peer);
    UnitWire::Body Answer (Peer& peer, const UnitWire::Body& request);
    static void Send (int socket, const UnitWire::Message& message);

    PlatformTest::TemporaryFolder folder;
    std::string socketPath;
    int listenSocket = -1;
    std::mutex lock;   // guards everything below
    UnitWire::ServiceRecord service;
    bool present = true;
    std::map<uint32_t, uint64_t> registers;
    std::vector<Peer> peers;
    std::atomic<bool> running { true };
    std::thread thread;
};
