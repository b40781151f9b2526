// The sleep guard on macOS: an IOKit power assertion that keeps the system
// from its idle sleep while it is held.

#include "Platform/SleepGuard.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>

#include <cstdio>

// Made only once the assertion is granted, so the destructor has a real one to release; the
// deleted copies keep it from being released twice.
struct SleepGuard::Held
{
    explicit Held (IOPMAssertionID assertionToKeep) : assertion (assertionToKeep) {}
    ~Held() { IOPMAssertionRelease (assertion); }

    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;

    const IOPMAssertionID assertion;
};

SleepGuard::SleepGuard()
{
    CFStringRef reason = CFStringCreateWithCString (kCFAllocatorDefault, why, kCFStringEncodingUTF8);
    IOPMAssertionID assertion = kIOPMNullAssertionID;
    const IOReturn result = IOPMAssertionCreateWithName (kIOPMAssertionTypePreventUserIdleSystemSleep,
                                                         kIOPMAssertionLevelOn, reason, &assertion);
    // Our reference from the Create call is dropped before the result is examined, so both ways
    // out free it. CFRelease must not be given null.
    if (reason != nullptr)
        CFRelease (reason);

    if (result != kIOReturnSuccess)
    {
        std::fprintf (stderr, "VRX Updater: the machine may sleep during updates (no power assertion: %08x).\n",
                      unsigned (result));
        return;
    }
    held = std::make_unique<Held> (assertion);
}

// Defaulted here because unique_ptr needs the complete Held to delete it.
SleepGuard::~SleepGuard() = default;
