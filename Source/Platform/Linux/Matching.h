#pragma once

#include "Platform/Linux/CoreFoundationCalls.h"

#include <optional>
#include <string>

namespace Matching
{
// The service name a matching dictionary asks for ("" for every service, a
// name no service has for a class no service is); nothing when the
// dictionary is not one this layer can match.
std::optional<std::string> NameOf (CFDictionaryRef matching);
}
