#include "UnitAccess/RegistryProperties.h"

#include <vector>

namespace
{
// The entry's properties, or null; the caller releases them.
CFMutableDictionaryRef CopyProperties (io_registry_entry_t entry)
{
    CFMutableDictionaryRef properties = nullptr;
    if (IORegistryEntryCreateCFProperties (entry, &properties, kCFAllocatorDefault, 0) != KERN_SUCCESS)
        return nullptr;
    return properties;
}

// The string's own text when it has one in Mac Roman, else a converted copy.
bool CopyMacRomanText (CFStringRef string, std::string& text)
{
    if (const char* own = CFStringGetCStringPtr (string, kCFStringEncodingMacRoman))
    {
        text = own;
        return true;
    }
    // Mac Roman is one byte per character.
    std::vector<char> buffer (size_t (CFStringGetLength (string)) + 1);
    if (! CFStringGetCString (string, buffer.data(), CFIndex (buffer.size()), kCFStringEncodingMacRoman))
        return false;
    text = buffer.data();
    return true;
}
}

namespace RegistryProperties
{
bool ReadDeviceUid (io_service_t service, std::string& uid)
{
    CFMutableDictionaryRef properties = CopyProperties (service);
    if (properties == nullptr)
        return false;
    bool found = false;
    const auto value = static_cast<CFTypeRef> (CFDictionaryGetValue (properties, CFSTR ("device UID")));
    if (value != nullptr && CFGetTypeID (value) == CFStringGetTypeID())
        found = CopyMacRomanText (static_cast<CFStringRef> (value), uid);
    CFRelease (properties);
    return found;
}

bool ReadParentDeviceId (io_service_t service, uint16_t& deviceId)
{
    io_registry_entry_t parent = 0;
    if (IORegistryEntryGetParentEntry (service, kIOServicePlane, &parent) != KERN_SUCCESS)
        return false;

    bool found = false;
    if (CFMutableDictionaryRef properties = CopyProperties (parent))
    {
        const auto value = static_cast<CFTypeRef> (CFDictionaryGetValue (properties, CFSTR ("device-id")));
        // A shorter value holds no device-id; reading two bytes of it would run past its end.
        if (value != nullptr && CFGetTypeID (value) == CFDataGetTypeID() && CFDataGetLength (static_cast<CFDataRef> (value)) >= 2)
        {
            UInt8 bytes[2] = {};
            CFDataGetBytes (static_cast<CFDataRef> (value), CFRangeMake (0, 2), bytes);
            deviceId = uint16_t (bytes[0] | bytes[1] << 8);
            found = true;
        }
        CFRelease (properties);
    }
    IOObjectRelease (parent);
    return found;
}
}
