// The sleep guard on macOS: IOKit power assertions and a user-initiated
// activity, held together while a run is under way.
//
// PreventUserIdleSystemSleep stops idle sleep only. PreventSystemSleep, which
// macOS honours only on AC power, makes the Mac prefer Dark Wake to sleep;
// Apple documents that a sleep the user asks for (closing the lid, the Sleep
// menu) can only be delayed by it, not prevented, so neither assertion
// promises that a run is never interrupted by one. PreventSystemSleep is taken
// whatever the power source, so that a Mac plugged in during the run is
// covered from then on. The activity keeps App Nap from stretching the
// worker's short waits.

#include "Platform/SleepGuard.h"

#include "Platform/Mac/UserActivity.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>

#include <cstdio>

namespace
{
IOPMAssertionID TakeAssertion (CFStringRef type, CFStringRef reason, IOReturn& result)
{
    IOPMAssertionID assertion = kIOPMNullAssertionID;
    result = IOPMAssertionCreateWithName (type, kIOPMAssertionLevelOn, reason, &assertion);
    return result == kIOReturnSuccess ? assertion : kIOPMNullAssertionID;
}
}

struct SleepGuard::Held
{
    Held (IOPMAssertionID idle, IOPMAssertionID system, const void* activityToken)
        : idleSleep (idle), systemSleep (system), activity (activityToken) {}
    ~Held()
    {
        UserActivity::End (activity);
        if (systemSleep != kIOPMNullAssertionID)
            IOPMAssertionRelease (systemSleep);
        IOPMAssertionRelease (idleSleep);
    }

    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;

    const IOPMAssertionID idleSleep;
    const IOPMAssertionID systemSleep;   // kIOPMNullAssertionID when refused
    const void* const activity;          // null when none could be begun
};

SleepGuard::SleepGuard()
{
    CFStringRef reason = CFStringCreateWithCString (kCFAllocatorDefault, why, kCFStringEncodingUTF8);
    IOReturn idleResult = kIOReturnError;
    IOReturn systemResult = kIOReturnError;
    const IOPMAssertionID idle = TakeAssertion (kIOPMAssertionTypePreventUserIdleSystemSleep, reason, idleResult);
    const IOPMAssertionID system = TakeAssertion (kIOPMAssertionTypePreventSystemSleep, reason, systemResult);
    if (reason != nullptr)
        CFRelease (reason);
    const void* const activity = UserActivity::Begin (why);

    if (idleResult != kIOReturnSuccess)
    {
        std::fprintf (stderr, "VRXUpdater: the machine may sleep during updates (no power assertion: %08x).\n",
                      unsigned (idleResult));
        if (system != kIOPMNullAssertionID)
            IOPMAssertionRelease (system);
        UserActivity::End (activity);
        return;
    }
    if (systemResult != kIOReturnSuccess)
        std::fprintf (stderr, "VRXUpdater: on AC power the machine may still sleep during updates (%08x).\n",
                      unsigned (systemResult));
    held = std::make_unique<Held> (idle, system, activity);
}

// Defaulted here because unique_ptr needs the complete Held to delete it.
SleepGuard::~SleepGuard() = default;
