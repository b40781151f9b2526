#pragma once

// What the io_object_t handles of this layer stand for.

#include "Platform/Linux/IOKitCalls.h"
#include "Platform/Linux/SimulatorChannel.h"

#include "Wire/UnitWire.h"

#include <deque>
#include <vector>

struct KernelObject
{
    virtual ~KernelObject() = default;
};

// A "VRX_Driver" service: its identity, fixed when the daemon first named it
// and kept after the unit has gone. What else the registry says of it is
// asked of the daemon each time, so no thread writes the object once it is
// made and any thread may read it.
struct ServiceObject final : KernelObject
{
    ServiceObject (uint32_t service, uint32_t parent) : serviceId (service), parentId (parent) {}
    const uint32_t serviceId;
    const uint32_t parentId;
};

// A service's parent entry (the PCI device). Its properties are asked of the
// daemon through the service, whose description carries them.
struct ParentObject final : KernelObject
{
    ParentObject (uint32_t service, uint32_t parent) : serviceId (service), parentId (parent) {}
    uint32_t serviceId;
    uint32_t parentId;
};

// The services that matched at one moment.
struct MatchIterator final : KernelObject
{
    explicit MatchIterator (std::vector<UnitWire::ServiceRecord> s) : services (std::move (s)) {}
    std::vector<UnitWire::ServiceRecord> services;
    size_t next = 0;
};

// The objects a notification has announced and its handler has not taken yet.
// Draining it (IOIteratorNext giving 0) arms the notification again.
struct NotificationIterator final : KernelObject
{
    ~NotificationIterator() override;
    std::deque<io_object_t> pending;   // each holds a reference
    bool armed = false;
};

// An open user-client connection: its own socket to the daemon, so the unit is
// released as soon as the socket closes, by IOServiceClose or by the end of
// the process.
struct ConnectionObject final : KernelObject
{
    ~ConnectionObject() override;
    SimulatorChannel channel;
    uint32_t connectionId = 0;
};
