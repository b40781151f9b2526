#include "UnitAccess/RegistryProperties.h"

#include <vector>

namespace
{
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
// Each reads the one property it needs, not the entry's whole table.
bool ReadDeviceUid (io_service_t service, std::string& uid)
{
    const CFTypeRef value = IORegistryEntryCreateCFProperty (service, CFSTR ("device UID"), kCFAllocatorDefault, 0);
    if (value == nullptr)
        return false;
    const bool found = CFGetTypeID (value) == CFStringGetTypeID() && CopyMacRomanText (static_cast<CFStringRef> (value), uid);
    CFRelease (value);
    return found;
}

bool ReadParentDeviceId (io_service_t service, uint16_t& deviceId)
{
    io_registry_entry_t parent = 0;
    if (IORegistryEntryGetParentEntry (service, kIOServicePlane, &parent) != KERN_SUCCESS)
        return false;

    bool found = false;
    if (const CFTypeRef value = IORegistryEntryCreateCFProperty (parent, CFSTR ("device-id"), kCFAllocatorDefault, 0))
    {
        // A shorter value holds no device-id; reading two bytes of it would run past its end.
        if (CFGetTypeID (value) == CFDataGetTypeID() && CFDataGetLength (static_cast<CFDataRef> (value)) >= 2)
        {
            UInt8 bytes[2] = {};
            CFDataGetBytes (static_cast<CFDataRef> (value), CFRangeMake (0, 2), bytes);
            deviceId = uint16_t (bytes[0] | bytes[1] << 8);
            found = true;
        }
        CFRelease (value);
    }
    IOObjectRelease (parent);
    return found;
}
}
