#pragma once

// What an IOServiceOpen that failed says about the unit, whichever platform
// answered.

#include "Platform/IOKit.h"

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
}
