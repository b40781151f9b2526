#include "Bus/UnitBus.h"

#include "Unit/UnitRegisters.h"

namespace Result = UnitWire::Result;

namespace
{
// A service's parent entry (the PCI device) gets the id after the service's.
uint32_t ParentIdOf (uint32_t serviceId)
{
    return serviceId + 1;
}

// CallScalar raises the store revision for these selectors whatever result the unit gives, so a
// refused call counts as a change too.
bool ChangesTheStore (uint32_t selector)
{
    return selector == UnitSelectors::startErase || selector == UnitSelectors::beginProgramming
        || selector == UnitSelectors::finalise;
}
}

// Id 0 stands for "no service" in slots and lookups, so a first id of 0 becomes 1.
UnitBus::UnitBus (const SimClock& c, uint32_t firstServiceId)
    : clock (c), nextServiceId (firstServiceId == 0 ? 1 : firstServiceId)
{
}

std::string UnitBus::Plug (UnitDescription description)
{
    return Add (std::move (description), true, SimulatedUnit::StoreContent::Original, {});
}

// Every refusal comes before the description is moved from, and leaves the bus as it was.
std::string UnitBus::Add (UnitDescription description, bool present, SimulatedUnit::StoreContent content,
                          std::vector<uint8_t> store)
{
    if (description.key.empty())
        return "a unit needs a key";
    if (Find (description.key) != nullptr)
        return "there is already a unit '" + description.key + "'";
    if (slots.size() >= maxUnits)
        return "no room for more than " + std::to_string (maxUnits) + " units";

    auto slot = std::make_unique<Slot>();
    slot->unit = std::make_unique<SimulatedUnit> (std::move (description), clock);
    slot->unit->RestoreStore (content, std::move (store));
    // Starting from the restored content keeps SettleUnits from taking the restore itself for a
    // change.
    slot->contentSeen = slot->unit->Content();
    // Slots are held by pointer, so the Slot* kept in a connection stays valid when this vector
    // grows.
    slots.push_back (std::move (slot));
    if (present)
        Arrive (*slots.back());
    MarkChanged();
    return {};
}

std::string UnitBus::Unplug (const std::string& key)
{
    Slot* slot = Find (key);
    if (slot == nullptr)
        return "no unit '" + key + "'";
    if (! slot->present)
        return "unit '" + key + "' is not plugged in";
    Remove (*slot);
    // Without power the unit forgets the update under way; its store stays.
    slot->unit->PowerCycle();
    MarkChanged();
    return {};
}

std::string UnitBus::PowerCycle (const std::string& key)
{
    Slot* slot = Find (key);
    if (slot == nullptr)
        return "no unit '" + key + "'";
    // An unplugged unit has no removal to announce. Either way Arrive hands out a new service id,
    // so connections opened earlier do not reach the unit again.
    if (slot->present)
        Remove (*slot);
    slot->unit->PowerCycle();
    Arrive (*slot);
    MarkChanged();
    return {};
}

std::string UnitBus::Hold (const std::string& key)
{
    Slot* slot = Find (key);
    if (slot == nullptr)
        return "no unit '" + key + "'";
    if (! slot->present)
        return "unit '" + key + "' is not plugged in";
    // A client's connection and a hold exclude each other; Open makes the matching check. Holding
    // a unit that is already held succeeds.
    if (slot->heldByConnection != 0)
        return "unit '" + key + "' is open by a client";
    slot->heldByControl = true;
    return {};
}

std::string UnitBus::Release (const std::string& key)
{
    Slot* slot = Find (key);
    if (slot == nullptr)
        return "no unit '" + key + "'";
    // Remove clears a hold, so a release after an unplug or a power-cycle ends here.
    if (! slot->heldByControl)
        return "unit '" + key + "' is not held";
    slot->heldByControl = false;
    return {};
}

UnitBus::Slot* UnitBus::Find (const std::string& key)
{
    for (auto& slot : slots)
        if (slot->unit->Description().key == key)
            return slot.get();
    return nullptr;
}

std::vector<UnitWire::ServiceRecord> UnitBus::Services (const std::string& name) const
{
    std::vector<UnitWire::ServiceRecord> services;
    // An empty name asks for every service; a name other than the class name matches none.
    if (! name.empty() && name != UnitWire::serviceClassName)
        return services;
    for (const auto& slot : slots)
        if (slot->present)
            services.push_back (RecordOf (*slot));
    return services;
}

uint32_t UnitBus::Describe (uint32_t serviceId, UnitWire::ServiceRecord& service) const
{
    const Slot* slot = SlotOfService (serviceId);
    if (slot == nullptr)
        return Result::notFound;
    service = RecordOf (*slot);
    return Result::success;
}

uint32_t UnitBus::Open (uint32_t serviceId, uint32_t type, OwnerId owner, uint32_t& connectionId)
{
    connectionId = 0;
    Slot* slot = SlotOfService (serviceId);
    if (slot == nullptr)
        return Result::notFound;
    if (type != UnitWire::userClientType)
        return Result::unsupported;
    if (const uint32_t refused = slot->unit->Description().faults.refuseOpen; refused != 0)
        return refused;
    if (slot->heldByConnection != 0 || slot->heldByControl)
        return Result::exclusiveAccess;

    do
        connectionId = nextConnectionId++;
    while (connectionId == 0 || connections.count (connectionId) != 0);
    connections[connectionId] = Connection { owner, slot, serviceId };
    slot->heldByConnection = connectionId;
    return Result::success;
}

uint32_t UnitBus::Close (uint32_t connectionId, OwnerId owner)
{
    const Connection* connection = ConnectionOf (connectionId, owner);
    if (connection == nullptr)
        return Result::notOpen;
    // The slot is freed only while it is still the appearance this connection opened. Closing a
    // connection left over from before a removal must not free the unit for someone else's newer
    // one; it still succeeds.
    if (Slot* slot = LiveSlotOf (*connection); slot != nullptr && slot->heldByConnection == connectionId)
        slot->heldByConnection = 0;
    connections.erase (connectionId);
    return Result::success;
}

uint32_t UnitBus::CallScalar (uint32_t connectionId, OwnerId owner, const UnitWire::ScalarCall& call,
                              std::vector<uint64_t>& outputs)
{
    outputs.clear();
    const Connection* connection = ConnectionOf (connectionId, owner);
    if (connection == nullptr)
        return Result::notOpen;
    Slot* slot = LiveSlotOf (*connection);
    if (slot == nullptr)
        return GoneAnswerOf (*connection);
    const uint32_t result = slot->unit->CallScalar (call.selector, call.inputs, call.outputCount, outputs);
    if (ChangesTheStore (call.selector))
    {
        ++slot->storeRevision;
        MarkChanged();
    }
    return result;
}

uint32_t UnitBus::CallStruct (uint32_t connectionId, OwnerId owner, const UnitWire::StructCall& call)
{
    const Connection* connection = ConnectionOf (connectionId, owner);
    if (connection == nullptr)
        return Result::notOpen;
    Slot* slot = LiveSlotOf (*connection);
    if (slot == nullptr)
        return GoneAnswerOf (*connection);
    const uint32_t result = slot->unit->CallStruct (call.selector, call.input.data(), call.input.size(), call.outputSize);
    RemoveIfVanished (*slot);
    return result;
}

void UnitBus::ReleaseOwner (OwnerId owner)
{
    for (auto it = connections.begin(); it != connections.end();)
    {
        if (it->second.owner != owner)
        {
            ++it;
            continue;
        }
        if (Slot* slot = LiveSlotOf (it->second); slot != nullptr && slot->heldByConnection == it->first)
            slot->heldByConnection = 0;
        // erase returns the next entry, so the loop must not step forward as well.
        it = connections.erase (it);
    }
}

bool UnitBus::HasConnections (OwnerId owner) const
{
    for (const auto& entry : connections)
        if (entry.second.owner == owner)
            return true;
    return false;
}

void UnitBus::SettleUnits()
{
    for (auto& slot : slots)
    {
        // Called for its effect, not its value: it lets time-based steps finish, so that the
        // content compared next is up to date.
        slot->unit->CurrentState();
        if (slot->unit->Content() != slot->contentSeen)
        {
            slot->contentSeen = slot->unit->Content();
            ++slot->storeRevision;
            MarkChanged();
        }
    }
}

uint32_t UnitBus::ReplyDelayMsForService (uint32_t serviceId) const
{
    const Slot* slot = SlotOfService (serviceId);
    return slot == nullptr ? 0 : slot->unit->Description().faults.replyDelayMs;
}

uint32_t UnitBus::ReplyDelayMsForConnection (uint32_t connectionId) const
{
    const auto it = connections.find (connectionId);
    if (it == connections.end())
        return 0;
    const Slot* slot = LiveSlotOf (it->second);
    return slot == nullptr ? 0 : slot->unit->Description().faults.replyDelayMs;
}

UnitBus::Slot* UnitBus::SlotOfService (uint32_t serviceId) const
{
    if (serviceId == 0)
        return nullptr;
    for (const auto& slot : slots)
        if (slot->present && slot->serviceId == serviceId)
            return slot.get();
    return nullptr;
}

// The id test matters after a power-cycle: a connection opened on service 1 finds its slot present
// again, but as service 3, and gets null.
UnitBus::Slot* UnitBus::LiveSlotOf (const Connection& connection) const
{
    // A connection outlives its unit's appearance: after a removal it reaches nothing.
    if (connection.slot->present && connection.slot->serviceId == connection.serviceId)
        return connection.slot;
    return nullptr;
}

uint32_t UnitBus::GoneAnswerOf (const Connection& connection) const
{
    const uint32_t told = connection.slot->unit->Description().faults.goneAnswer;
    return told != 0 ? told : Result::noDevice;
}

// Another owner's connection looks just like an unknown one, so callers answer notOpen for both.
// The pointer is good until the entry is erased.
const UnitBus::Connection* UnitBus::ConnectionOf (uint32_t connectionId, OwnerId owner) const
{
    const auto it = connections.find (connectionId);
    if (it == connections.end() || it->second.owner != owner)
        return nullptr;
    return &it->second;
}

UnitWire::ServiceRecord UnitBus::RecordOf (const Slot& slot) const
{
    const UnitDescription& d = slot.unit->Description();
    UnitWire::ServiceRecord record;
    record.serviceId = slot.serviceId;
    record.parentId = ParentIdOf (slot.serviceId);
    record.name = UnitWire::serviceClassName;
    record.className = UnitWire::serviceClassName;
    if (d.deviceUid && ! d.faults.noDeviceUid)
        record.deviceUid = d.deviceUid;
    // The low byte goes first: a device id of 0x1234 becomes the bytes 0x34, 0x12.
    if (d.deviceId && ! d.faults.noDeviceId)
        record.deviceId = std::vector<uint8_t> { uint8_t (*d.deviceId), uint8_t (*d.deviceId >> 8) };
    return record;
}

void UnitBus::Arrive (Slot& slot)
{
    slot.present = true;
    // Ids go up in pairs: starting from 1, the first arrival is service 1 with parent 2, and the
    // next is service 3 with parent 4.
    slot.serviceId = nextServiceId;
    nextServiceId += 2;   // the parent takes the next id
    // After wrapping round, the sum is 0 or 1; both restart at 1, so that 0 is not given to a
    // service.
    if (nextServiceId < 2)
        nextServiceId = 1;
    if (listener != nullptr)
        listener->ServiceArrived (RecordOf (slot));
}

void UnitBus::Remove (Slot& slot)
{
    // The record is built first, because the listener needs the service id that is cleared below.
    const UnitWire::ServiceRecord record = RecordOf (slot);
    slot.present = false;
    slot.serviceId = 0;
    slot.heldByConnection = 0;   // the connection stays open but reaches nothing
    slot.heldByControl = false;
    if (listener != nullptr)
        listener->ServiceRemoved (record);
}

void UnitBus::RemoveIfVanished (Slot& slot)
{
    if (! slot.unit->HasVanished())
        return;
    Remove (slot);
    MarkChanged();
}
