/*
 * Wraps the IOKit-style calls so that a test can find a service by its UID, open a connection to
 * it, and then read, write or send commands over that connection in one line each. Ownership
 * follows the calls underneath: a scan returns objects the caller has to release, while Open drops
 * the service itself and hands back the connection. Call results come back as kern_return_t for
 * the test to judge, since nothing here asserts.
 */
#pragma once

// Small helpers over the platform layer's calls, as the unit-access code makes them.

#include "Platform/IOKit.h"
#include "Platform/SimulatorSettings.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace PlatformTest
{
inline constexpr uint32_t userClientType = 24;

namespace Selector
{
inline constexpr uint32_t writeRegister = 13;
inline constexpr uint32_t readRegister = 14;
inline constexpr uint32_t startErase = 25;
inline constexpr uint32_t beginProgramming = 26;
inline constexpr uint32_t finalise = 27;
inline constexpr uint32_t writeBlock = 28;
inline constexpr uint32_t readyForData = 29;
}

// Every object left in an iterator, each with the reference IOIteratorNext gave.
inline std::vector<io_object_t> Drain (io_iterator_t iterator)
{
    // A 0 from IOIteratorNext ends the loop. The iterator stays the caller's to release.
    std::vector<io_object_t> objects;
    while (io_object_t object = IOIteratorNext (iterator))
        objects.push_back (object);
    return objects;
}

inline void ReleaseAll (const std::vector<io_object_t>& objects)
{
    for (const io_object_t object : objects)
        IOObjectRelease (object);
}

// The "VRX_Driver" services that match now; the caller releases them.
inline std::vector<io_service_t> MatchingServices (kern_return_t* result = nullptr)
{
    io_iterator_t iterator = 0;
    const kern_return_t matched = IOServiceGetMatchingServices (kIOMainPortDefault, IOServiceNameMatching ("VRX_Driver"), &iterator);
    // A failed match and a match with no units both end in an empty vector, so this status is what
    // tells them apart.
    if (result != nullptr)
        *result = matched;
    std::vector<io_service_t> services = Drain (iterator);
    IOObjectRelease (iterator);
    return services;
}

// A string property of the entry, "" when missing.
inline std::string StringProperty (io_registry_entry_t entry, const char* key)
{
    CFMutableDictionaryRef properties = nullptr;
    if (IORegistryEntryCreateCFProperties (entry, &properties, kCFAllocatorDefault, 0) != kIOReturnSuccess)
        return {};
    std::string text;
    // The value is borrowed from the dictionary, so its text has to be copied before the release
    // below.
    auto value = static_cast<CFStringRef> (CFDictionaryGetValue (properties, VrxConstantString (key)));
    if (const char* pointer = CFStringGetCStringPtr (value, kCFStringEncodingMacRoman))
        text = pointer;
    CFRelease (properties);
    return text;
}

// The service whose "device UID" is `uid`, with a reference; 0 when none.
inline io_service_t ServiceWithUid (const std::string& uid)
{
    io_service_t found = 0;
    for (const io_service_t service : MatchingServices())
    {
        // The first match keeps its reference from the scan; the rest, later duplicates included,
        // are released here.
        if (found == 0 && StringProperty (service, "device UID") == uid)
            found = service;
        else
            IOObjectRelease (service);
    }
    return found;
}

inline kern_return_t Open (const std::string& uid, io_connect_t& connection)
{
    const io_service_t service = ServiceWithUid (uid);
    const kern_return_t result = IOServiceOpen (service, mach_task_self(), userClientType, &connection);
    // The reference was needed just for the open call, so it goes whether or not that succeeded.
    IOObjectRelease (service);
    return result;
}

inline kern_return_t ReadRegister (io_connect_t connection, uint32_t offset, uint64_t& value)
{
    const uint64_t input[] = { 0, offset };
    // Holds the room in `value` on entry: one scalar.
    uint32_t outputs = 1;
    return IOConnectCallScalarMethod (connection, Selector::readRegister, input, 2, &value, &outputs);
}

inline kern_return_t WriteRegister (io_connect_t connection, uint32_t offset, uint64_t value)
{
    const uint64_t input[] = { 0, offset, value };
    uint32_t outputs = 0;
    return IOConnectCallScalarMethod (connection, Selector::writeRegister, input, 3, nullptr, &outputs);
}

// For selectors with neither inputs nor outputs: startErase, beginProgramming and finalise.
inline kern_return_t Call (io_connect_t connection, uint32_t selector)
{
    uint32_t outputs = 0;
    return IOConnectCallScalarMethod (connection, selector, nullptr, 0, nullptr, &outputs);
}

// Sets the reply timeout for the life of the object.
class ScopedReplyTimeout final
{
public:
    // The old value is saved before the body replaces it, so nested objects unwind in the right
    // order.
    explicit ScopedReplyTimeout (std::chrono::milliseconds timeout) : saved (SimulatorSettings::ReplyTimeout())
    {
        SimulatorSettings::SetReplyTimeout (timeout);
    }
    ~ScopedReplyTimeout() { SimulatorSettings::SetReplyTimeout (saved); }

private:
    std::chrono::milliseconds saved;
};
}
