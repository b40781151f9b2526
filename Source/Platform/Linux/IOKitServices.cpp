// Services, iterators, handles and registry properties, asked of the unit
// simulator daemon through the process's registry socket.

#include "Platform/Linux/CFObjects.h"
#include "Platform/Linux/IOKitCalls.h"
#include "Platform/Linux/Matching.h"
#include "Platform/Linux/ObjectTable.h"
#include "Platform/Linux/RegistryLink.h"

#include <cstring>

namespace
{
// The main port this layer hands out; every value means the one simulator.
constexpr mach_port_t simulatorMainPort = 0x0B03;

// The class of a service's parent entry.
constexpr const char* parentClassName = "IOPCIDevice";

// Every unit's service is a DriverKit service: its kernel class is
// IOUserService, and the driver's own class is its "IOUserClass" property.
constexpr const char* driverKitServiceClass = "IOUserService";

// Asks the daemon afresh about one service and fills record only on full success. A failed
// exchange, a reply ReplyAs rejects and the daemon's own result, such as kIOReturnNotFound for a
// unit that has gone, are all passed up.
kern_return_t Describe (uint32_t serviceId, UnitWire::ServiceRecord& record)
{
    UnitWire::Message reply;
    if (const kern_return_t result = RegistryLink::Call (UnitWire::DescribeService { serviceId }, reply);
        result != kIOReturnSuccess)
        return result;
    const UnitWire::ServiceDescription* description = nullptr;
    if (const kern_return_t result = ReplyAs (reply, description); result != kIOReturnSuccess)
        return result;
    if (description->result != UnitWire::Result::success)
        return kern_return_t (description->result);
    record = description->service;
    return kIOReturnSuccess;
}

CFMutableDictionaryRef ServiceProperties (const UnitWire::ServiceRecord& record)
{
    CFMutableDictionaryRef properties = VrxCFDictionaryCreateMutable();
    CFObjects::Put (properties, "IOClass", CFObjects::MakeString (driverKitServiceClass));
    CFObjects::Put (properties, "IOUserClass", CFObjects::MakeString (record.className));
    CFObjects::Put (properties, "IOName", CFObjects::MakeString (record.name));
    if (record.deviceUid)
        CFObjects::Put (properties, "device UID", CFObjects::MakeString (*record.deviceUid));
    return properties;
}

CFMutableDictionaryRef ParentProperties (const UnitWire::ServiceRecord& record)
{
    CFMutableDictionaryRef properties = VrxCFDictionaryCreateMutable();
    CFObjects::Put (properties, "IOClass", CFObjects::MakeString (parentClassName));
    if (record.deviceId)
        CFObjects::Put (properties, "device-id", CFObjects::MakeData (*record.deviceId));
    return properties;
}
}

kern_return_t IOMainPort (mach_port_t, mach_port_t* mainPort)
{
    if (mainPort == nullptr)
        return kIOReturnBadArgument;
    *mainPort = simulatorMainPort;
    return KERN_SUCCESS;
}

kern_return_t IOMasterPort (mach_port_t bootstrapPort, mach_port_t* mainPort)
{
    return IOMainPort (bootstrapPort, mainPort);
}

kern_return_t IOServiceGetMatchingServices (mach_port_t, CFDictionaryRef matching, io_iterator_t* existing)
{
    const std::optional<std::string> name = Matching::NameOf (matching);
    if (matching != nullptr)
        CFRelease (matching);
    if (existing == nullptr || ! name)
        return kIOReturnBadArgument;
    *existing = IO_OBJECT_NULL;

    std::vector<UnitWire::ServiceRecord> services;
    UnitWire::Message reply;
    kern_return_t result = RegistryLink::Call (UnitWire::ListServices { *name }, reply);
    if (result == kIOReturnSuccess)
    {
        const UnitWire::ServiceList* list = nullptr;
        result = ReplyAs (reply, list);
        if (result == kIOReturnSuccess)
            services = list->services;
    }
    // No daemon, or one that refuses or does not answer, is a failure the
    // caller can name, never an empty list that reads as "no units".
    if (result != kIOReturnSuccess)
        return result;

    *existing = ObjectTable::Add (std::make_shared<MatchIterator> (std::move (services)));
    return kIOReturnSuccess;
}

io_object_t IOIteratorNext (io_iterator_t iterator)
{
    const auto object = ObjectTable::Find (iterator);
    // Handles are made one at a time as records are reached, so services the caller never gets to
    // take no handle. With two records, next goes from 0 to 2 and the third call gives 0, as do
    // later ones.
    if (auto* match = dynamic_cast<MatchIterator*> (object.get()))
        return match->next < match->services.size() ? ObjectTable::ServiceHandle (match->services[match->next++])
                                                     : IO_OBJECT_NULL;
    if (auto* notification = dynamic_cast<NotificationIterator*> (object.get()))
    {
        // Arming happens on the call that finds the queue empty, not on the one that takes the
        // last object. With two pending, the third call arms; a handler that stops after the
        // second has not armed it.
        if (notification->pending.empty())
        {
            notification->armed = true;
            return IO_OBJECT_NULL;
        }
        const io_object_t next = notification->pending.front();   // its reference passes to the caller
        notification->pending.pop_front();
        return next;
    }
    return IO_OBJECT_NULL;
}

kern_return_t IOObjectRetain (io_object_t object)
{
    return ObjectTable::Retain (object);
}

kern_return_t IOObjectRelease (io_object_t object)
{
    return ObjectTable::Release (object);
}

boolean_t IOObjectIsEqualTo (io_object_t object, io_object_t anObject)
{
    if (object == anObject)
        return object != IO_OBJECT_NULL;
    const auto first = ObjectTable::Find (object);
    const auto second = ObjectTable::Find (anObject);
    const auto* firstService = dynamic_cast<ServiceObject*> (first.get());
    const auto* secondService = dynamic_cast<ServiceObject*> (second.get());
    return firstService != nullptr && secondService != nullptr
        && firstService->serviceId == secondService->serviceId;
}

CFStringRef IOObjectCopyClass (io_object_t object)
{
    const auto found = ObjectTable::Find (object);
    if (dynamic_cast<ServiceObject*> (found.get()) != nullptr)
        return CFObjects::MakeString (driverKitServiceClass);
    if (dynamic_cast<ParentObject*> (found.get()) != nullptr)
        return CFObjects::MakeString (parentClassName);
    if (dynamic_cast<ConnectionObject*> (found.get()) != nullptr)
        return CFObjects::MakeString ("VRX_UserClient");
    if (found != nullptr)
        return CFObjects::MakeString ("IOUserIterator");
    return nullptr;
}

kern_return_t IORegistryEntryCreateCFProperties (io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                 CFAllocatorRef, IOOptionBits)
{
    if (properties == nullptr)
        return kIOReturnBadArgument;
    *properties = nullptr;

    const auto found = ObjectTable::Find (entry);
    UnitWire::ServiceRecord record;
    if (auto* service = dynamic_cast<ServiceObject*> (found.get()))
    {
        if (const kern_return_t result = Describe (service->serviceId, record); result != kIOReturnSuccess)
            return result;
        *properties = ServiceProperties (record);
        return kIOReturnSuccess;
    }
    if (auto* parent = dynamic_cast<ParentObject*> (found.get()))
    {
        if (const kern_return_t result = Describe (parent->serviceId, record); result != kIOReturnSuccess)
            return result;
        *properties = ParentProperties (record);
        return kIOReturnSuccess;
    }
    return kIOReturnBadArgument;
}

CFTypeRef IORegistryEntryCreateCFProperty (io_registry_entry_t entry, CFStringRef key, CFAllocatorRef allocator,
                                           IOOptionBits options)
{
    CFMutableDictionaryRef properties = nullptr;
    if (key == nullptr || IORegistryEntryCreateCFProperties (entry, &properties, allocator, options) != kIOReturnSuccess)
        return nullptr;
    CFTypeRef value = CFDictionaryGetValue (properties, key);
    if (value != nullptr)
        CFRetain (value);
    CFRelease (properties);
    return value;
}

kern_return_t IORegistryEntryGetParentEntry (io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent)
{
    if (parent == nullptr)
        return kIOReturnBadArgument;
    *parent = IO_OBJECT_NULL;
    if (plane == nullptr || std::strcmp (plane, kIOServicePlane) != 0)
        return kIOReturnNotFound;

    const auto service = ObjectTable::FindAs<ServiceObject> (entry);
    if (service == nullptr)
        return ObjectTable::Find (entry) != nullptr ? kIOReturnNotFound : kIOReturnBadArgument;
    *parent = ObjectTable::ParentHandle (service->serviceId, service->parentId);
    return kIOReturnSuccess;
}
