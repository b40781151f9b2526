// Matching dictionaries: by name ("IONameMatch") or by kernel class
// ("IOProviderClass"). Every simulated service is named "VRX_Driver" and is a
// DriverKit service, of kernel class IOUserService (an IOService): a class
// match asks the daemon for every service, or for a name no service has.

#include "Platform/Linux/Matching.h"

#include "Platform/Linux/CFObjects.h"
#include "Platform/Linux/IOKitCalls.h"

namespace
{
CFMutableDictionaryRef MatchingDictionary (const char* key, const char* name)
{
    if (name == nullptr)
        return nullptr;
    CFMutableDictionaryRef matching = VrxCFDictionaryCreateMutable();
    CFObjects::Put (matching, key, CFObjects::MakeString (name));
    return matching;
}
}

CFMutableDictionaryRef IOServiceNameMatching (const char* name)
{
    return MatchingDictionary ("IONameMatch", name);
}

CFMutableDictionaryRef IOServiceMatching (const char* className)
{
    return MatchingDictionary ("IOProviderClass", className);
}

namespace Matching
{
std::optional<std::string> NameOf (CFDictionaryRef matching)
{
    if (matching == nullptr || CFGetTypeID (matching) != CFDictionaryGetTypeID())
        return std::nullopt;
    if (const std::string* name = CFObjects::TextOf (CFDictionaryGetValue (matching, VrxConstantString ("IONameMatch"))))
        return *name;
    if (const std::string* className = CFObjects::TextOf (CFDictionaryGetValue (matching, VrxConstantString ("IOProviderClass"))))
    {
        if (*className == "IOUserService" || *className == "IOService")
            return std::string();
        // A driver's own class is no kernel class: no service is named so
        // (names hold no space).
        return "class " + *className;
    }
    return CFDictionaryGetCount (matching) == 0 ? std::optional<std::string> ("") : std::nullopt;
}
}
