// Matching dictionaries: by name ("IONameMatch") or by class ("IOProviderClass").
// Every simulated service has the same name and class, so both ask the daemon
// for services of that name.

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
    if (CFGetTypeID (matching) != CFDictionaryGetTypeID())
        return std::nullopt;
    for (const char* key : { "IONameMatch", "IOProviderClass" })
        if (const std::string* name = CFObjects::TextOf (CFDictionaryGetValue (matching, VrxConstantString (key))))
            return *name;
    return CFDictionaryGetCount (matching) == 0 ? std::optional<std::string> ("") : std::nullopt;
}
}
