// Arrival and removal of units: two matching notifications on the "VRX_Driver"
// service whose sources sit on the set-up thread's run loop, each ending in a
// fresh scan.

#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "UnitAccess/MainPort.h"
#include "UnitAccess/UnitProtocol.h"

#include <cstdio>

namespace
{
void AddToCurrentRunLoop (IONotificationPortRef port)
{
    CFRunLoopAddSource (CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource (port), kCFRunLoopDefaultMode);
}

void DrainAndRelease (io_iterator_t iterator)
{
    while (const io_object_t object = IOIteratorNext (iterator))
        IOObjectRelease (object);
}

// The owner sees only "no driver present" after the set-up; standard error
// keeps what failed, so that a dead notification can be diagnosed.
void ReportSetUpFailure (const char* text)
{
    std::fprintf (stderr, "%s\n", text);
}
}

void VRX_UpdateClientInterface::SetUpNotifications()
{
    char errorText[256];
    const char* const serviceName = UnitProtocol::serviceName;

    // Removal. Draining the new iterator arms it. Nothing is scanned here:
    // Initialize follows at once with the first scan, and with units slow to
    // answer every scan counts.
    terminatePort = IONotificationPortCreate (DefaultMainPort());
    if (terminatePort == nullptr)
    {
        std::snprintf (errorText, sizeof errorText, "notify removal fail: error %08x ", 0u);
        SetMessage ("%s", errorText);
        ReportSetUpFailure (errorText);
    }
    else
    {
        AddToCurrentRunLoop (terminatePort);
        const kern_return_t added = IOServiceAddMatchingNotification (terminatePort, kIOTerminatedNotification,
                                                                      IOServiceNameMatching (serviceName),
                                                                      OnUnitRemoved, this, &terminateIterator);
        if (added != KERN_SUCCESS)
        {
            std::snprintf (errorText, sizeof errorText, "add removal fail: error %08x ", unsigned (added));
            SetMessage ("%s", errorText);
            ReportSetUpFailure (errorText);
        }
        DrainAndRelease (terminateIterator);
    }

    // Arrival. Draining the iterator passes over the units present now (the
    // first scan lists them) and arms it.
    firstMatchPort = IONotificationPortCreate (DefaultMainPort());
    if (firstMatchPort == nullptr)
    {
        std::snprintf (errorText, sizeof errorText, "notify arrival fail: error %08x ", 0u);
        ReportSetUpFailure (errorText);
    }
    else
    {
        AddToCurrentRunLoop (firstMatchPort);
        const kern_return_t added = IOServiceAddMatchingNotification (firstMatchPort, kIOFirstMatchNotification,
                                                                      IOServiceNameMatching (serviceName),
                                                                      OnUnitArrived, this, &firstMatchIterator);
        if (added != KERN_SUCCESS)
        {
            std::snprintf (errorText, sizeof errorText, "add notify fail: error %08x ", unsigned (added));
            ReportSetUpFailure (errorText);
        }
        DrainAndRelease (firstMatchIterator);
    }

    SetMessage ("no driver present");
}

// The connected unit is recognised by its service, never by its class: a
// DriverKit service's class is IOUserService, whatever the driver's own.
void VRX_UpdateClientInterface::OnUnitRemoved (void* reference, io_iterator_t iterator)
{
    auto& client = *static_cast<VRX_UpdateClientInterface*> (reference);
    while (const io_object_t object = IOIteratorNext (iterator))
    {
        if (client.connected && IOObjectIsEqualTo (object, client.connectedService))
            client.Disconnect();
        // A unit opened side by side is closed, and its job sees it gone.
        for (VRX_UpdateClientInterface* opened : *client.openedUnits)
            if (opened->connected && IOObjectIsEqualTo (object, opened->connectedService))
                opened->Disconnect();
        IOObjectRelease (object);
    }
    client.ScanUnits();
}

void VRX_UpdateClientInterface::OnUnitArrived (void* reference, io_iterator_t iterator)
{
    auto& client = *static_cast<VRX_UpdateClientInterface*> (reference);
    DrainAndRelease (iterator);
    client.ScanUnits();
}
