#pragma once

// What an IOServiceOpen that failed says about the unit, whichever platform
// answered.

#include "Platform/IOKit.h"

#include <cstdio>
#include <string>

namespace OpenResults
{
// Another client holds the unit. Apple's code for that is
// kIOReturnExclusiveAccess; a driver may answer kIOReturnBusy instead, and
// either must read as "in use" (and be looked at again), never as a unit
// that does not answer.
inline bool HeldElsewhere (kern_return_t result)
{
    return result == kIOReturnExclusiveAccess || result == kIOReturnBusy;
}

// The system refused this program the driver's user client: on a Mac an app
// without the driver's user-client entitlement gets kIOReturnNotPermitted
// (or kIOReturnNotPrivileged). Power-cycling the unit cannot help.
inline bool NotAllowed (kern_return_t result)
{
    return result == kIOReturnNotPermitted || result == kIOReturnNotPrivileged;
}

// The words for any other refusal, with its code: which code a real system
// answers (a plain kIOReturnError, say) is learnt from the words of a first
// run, "the driver refused to open the unit (error e00002bc)".
inline std::string RefusedWords (kern_return_t result)
{
    char text[64];
    std::snprintf (text, sizeof text, "the driver refused to open the unit (error %08x)", unsigned (result));
    return text;
}
}
