#pragma once

#include "Unit/SimClock.h"
#include "Unit/SimulatedUnit.h"
#include "Wire/UnitWire.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Every unit the simulator knows, plugged in or not, and what stands in for the
// driver around them: one "VRX_Driver" service per plugged-in unit (a fresh
// service id each time the unit appears), user-client connections with
// exclusive access, holds by "another application", and arrival and removal
// events for the listener.
class UnitBus final
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void ServiceArrived (const UnitWire::ServiceRecord& service) = 0;
        virtual void ServiceRemoved (const UnitWire::ServiceRecord& service) = 0;
    };

    // One unit and its place on the bus.
    struct Slot
    {
        std::unique_ptr<SimulatedUnit> unit;
        bool present = false;
        uint32_t serviceId = 0;             // of the current appearance; 0 while unplugged
        uint32_t heldByConnection = 0;      // 0: not open
        bool heldByControl = false;         // `ctl hold`
        uint64_t storeRevision = 0;         // grows with every call that may change the store
        SimulatedUnit::StoreContent contentSeen = SimulatedUnit::StoreContent::Original;
    };

    // Whoever owns connections: one per client socket.
    using OwnerId = uint64_t;

    static constexpr size_t maxUnits = 32;

    explicit UnitBus (const SimClock& clock, uint32_t firstServiceId = 1);

    void SetListener (Listener* newListener) { listener = newListener; }

    // Control. Each returns an error text, empty on success.
    std::string Plug (UnitDescription description);   // a new unit, plugged in at once
    std::string Add (UnitDescription description, bool present, SimulatedUnit::StoreContent content,
                     std::vector<uint8_t> store);      // a saved unit, as it was
    std::string Unplug (const std::string& key);
    std::string PowerCycle (const std::string& key);   // also plugs an unplugged unit back in
    std::string Hold (const std::string& key);
    std::string Release (const std::string& key);

    Slot* Find (const std::string& key);
    const std::vector<std::unique_ptr<Slot>>& Slots() const { return slots; }

    // The driver's side, for clients. Each returns a UnitWire::Result code.
    std::vector<UnitWire::ServiceRecord> Services (const std::string& name) const;
    uint32_t Describe (uint32_t serviceId, UnitWire::ServiceRecord& service) const;
    uint32_t Open (uint32_t serviceId, uint32_t type, OwnerId owner, uint32_t& connectionId);
    uint32_t Close (uint32_t connectionId, OwnerId owner);
    uint32_t CallScalar (uint32_t connectionId, OwnerId owner, const UnitWire::ScalarCall& call,
                         std::vector<uint64_t>& outputs);
    uint32_t CallStruct (uint32_t connectionId, OwnerId owner, const UnitWire::StructCall& call);

    // A client went away: its connections close and its units are free at once.
    void ReleaseOwner (OwnerId owner);
    bool HasConnections (OwnerId owner) const;

    // The reply delay of the unit a request is about (the slow-replies fault).
    uint32_t ReplyDelayMsForService (uint32_t serviceId) const;
    uint32_t ReplyDelayMsForConnection (uint32_t connectionId) const;

    // Grows whenever something worth saving changed (not on every block).
    uint64_t Generation() const { return generation; }
    void MarkChanged() { ++generation; }

    // Lets every unit's time-based steps settle and marks a change when one
    // changed what a store holds (an erase that finished while nobody asked).
    void SettleUnits();

private:
    struct Connection
    {
        OwnerId owner = 0;
        Slot* slot = nullptr;
        uint32_t serviceId = 0;   // the appearance it was opened on
    };

    Slot* SlotOfService (uint32_t serviceId) const;
    Slot* LiveSlotOf (const Connection& connection) const;
    // What a call on a connection whose unit has gone answers.
    uint32_t GoneAnswerOf (const Connection& connection) const;
    const Connection* ConnectionOf (uint32_t connectionId, OwnerId owner) const;
    UnitWire::ServiceRecord RecordOf (const Slot& slot) const;
    void Arrive (Slot& slot);
    void Remove (Slot& slot);
    void RemoveIfVanished (Slot& slot);

    const SimClock& clock;
    std::vector<std::unique_ptr<Slot>> slots;
    std::map<uint32_t, Connection> connections;
    Listener* listener = nullptr;
    uint32_t nextServiceId;
    uint32_t nextConnectionId = 1;
    uint64_t generation = 0;
};
