// Finding the units (ScanUnits) and opening the one an update works on
// (ConnectUnit).

#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "Platform/CallDeadline.h"
#include "UnitAccess/OpenResults.h"
#include "UnitAccess/RegistryProperties.h"
#include "UnitAccess/UnitCalls.h"
#include "UnitAccess/UnitProtocol.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace UnitProtocol;

namespace
{
using Clock = std::chrono::steady_clock;

// Reads the unit's versions through an open connection; a scan past its
// deadline asks nothing more: the unit counts as not answering.
void ReadIdentity (io_connect_t connection, UnitRecord& unit, Clock::time_point deadline)
{
    uint64_t value = 0;
    if (Clock::now() >= deadline || UnitCalls::ReadRegister (connection, kRegFirmwareVersion, value) != KERN_SUCCESS)
    {
        unit.status = ClientStatus::NotConnected;
        return;
    }
    unit.firmwareVersion = uint32_t (value);
    if (Clock::now() < deadline && UnitCalls::ReadRegister (connection, kRegHardwareInfo, value) == KERN_SUCCESS)
    {
        unit.hardwareRevision = HardwareRevisionOf (value);
        unit.hardwareSubRevision = HardwareSubRevisionOf (value);
    }
    // The unit's own word on an update it holds until its power-cycle: the
    // status of a finalise or an erase stays until the unit restarts.
    const uint32_t statusRegister = unit.firmwareVersion <= lastOldStatusFirmware ? kRegStatusOldFirmware : kRegStatus;
    if (Clock::now() < deadline && UnitCalls::ReadRegister (connection, statusRegister, value) == KERN_SUCCESS)
    {
        const auto status = uint32_t (value);
        if ((status & finalizeFinished) != 0 && (status & finalizeSuccessBits) == finalizeSuccessBits)
            unit.pendingRestart = PendingRestart::NewImage;
        else if ((status & eraseDoneBits) == eraseDoneBits)
            unit.pendingRestart = PendingRestart::Erased;
        else
            unit.pendingRestart = PendingRestart::Nothing;
    }
    unit.status = ClientStatus::Ok;
}

// Opens a short connection to read the unit's versions; leaves the unit free
// again. A scan past its deadline asks nothing more.
void ProbeUnit (UnitRecord& unit, Clock::time_point deadline)
{
    if (Clock::now() >= deadline)
    {
        unit.status = ClientStatus::NotConnected;
        return;
    }
    io_connect_t probe = 0;
    const kern_return_t opened = IOServiceOpen (unit.service, mach_task_self(), userClientType, &probe);
    if (OpenResults::HeldElsewhere (opened))
    {
        unit.status = ClientStatus::InUse;
        return;
    }
    if (OpenResults::NotAllowed (opened))
    {
        unit.status = ClientStatus::NotAllowed;
        return;
    }
    if (opened != KERN_SUCCESS)
    {
        unit.status = ClientStatus::NotConnected;
        return;
    }
    ReadIdentity (probe, unit, deadline);
    IOServiceClose (probe);
}

void DrainAndRelease (io_iterator_t iterator)
{
    while (const io_object_t object = IOIteratorNext (iterator))
        IOObjectRelease (object);
}

// Why the registry could not be asked, in a few words for the window.
std::string UnitServiceProblem (kern_return_t result)
{
    switch (result)
    {
        case kIOReturnNoDevice: return "not running";
        case kIOReturnNoResources: return "too many clients";
        case kIOReturnNotResponding:
        case kIOReturnTimeout: return "not answering";
        case kIOReturnIPCError: return "connection closed";
        case kIOReturnNotPrivileged: return "not permitted";
        default: break;
    }
    char text[32];
    std::snprintf (text, sizeof text, "error %08x", unsigned (result));
    return text;
}
}

void VRX_UpdateClientInterface::ScanUnits()
{
    // The update connection, connectedService and messageText stay as they are:
    // a scan may run in the middle of an update.
    ReleaseUnitList();
    if (scanIterator != 0)
    {
        DrainAndRelease (scanIterator);
        IOObjectRelease (scanIterator);
        scanIterator = 0;
    }

    // One deadline for the whole scan, however slow the units answer: where
    // the platform can, it also bounds each call (not those of our own
    // update's connection, which a call given up on would drop).
    const auto deadline = Clock::now() + scanDeadline;
    const auto matched = [&] {
        const ScopedCallDeadline bound (deadline);
        return IOServiceGetMatchingServices (mainPort, IOServiceNameMatching (serviceName), &scanIterator);
    }();
    if (matched != KERN_SUCCESS)
    {
        scanIterator = 0;
        scanProblem = UnitServiceProblem (matched);
        SendEvent (ClientEvent::ScanFinished);
        return;
    }
    scanProblem.clear();

    // Not reached, or not read, in time: listed, as not answering.
    const auto listUnanswered = [this] (io_service_t service) {
        UnitRecord unit;
        unit.service = service;
        IOObjectRetain (service);
        unit.status = ClientStatus::NotConnected;
        unitList.push_back (unit);
    };

    while (const io_service_t service = IOIteratorNext (scanIterator))
    {
        UnitRecord unit;
        std::string uid;
        if (Clock::now() >= deadline)
            listUnanswered (service);
        else
        {
            bool named = false;
            {
                const ScopedCallDeadline bound (deadline);
                named = RegistryProperties::ReadDeviceUid (service, uid);
                if (named && Clock::now() < deadline && RegistryProperties::ReadParentDeviceId (service, unit.deviceId))
                    unit.upgradeCandidate = (unit.deviceId & 0x0F00) == 0;
            }
            // A service without a "device UID" is no unit; one whose name
            // did not come by the deadline is a unit that did not answer.
            if (! named && Clock::now() >= deadline)
                listUnanswered (service);
            else if (named)
            {
                std::snprintf (unit.uid, sizeof unit.uid, "%s", uid.c_str());
                unit.service = service;
                IOObjectRetain (service);   // the list's own reference
                // The unit we hold is read through our own connection, without
                // the bound (a call given up on would drop the update's
                // connection): a probe would be refused, and our own update
                // is no other application's.
                if (connected && IOObjectIsEqualTo (service, connectedService))
                    ReadIdentity (connection, unit, deadline);
                else
                {
                    const ScopedCallDeadline bound (deadline);
                    ProbeUnit (unit, deadline);
                }
                unitList.push_back (unit);
            }
        }
        IOObjectRelease (service);
    }
    SendEvent (ClientEvent::ScanFinished);
}

void VRX_UpdateClientInterface::ConnectUnit (io_service_t service)
{
    if (connected)
        Disconnect();

    const kern_return_t opened = IOServiceOpen (service, mach_task_self(), userClientType, &connection);
    if (opened != KERN_SUCCESS)
    {
        connection = 0;
        connected = false;
        SetMessage ("%s", OpenResults::HeldElsewhere (opened) ? "hardware is in use"
                          : OpenResults::NotAllowed (opened)  ? "driver access not allowed"
                                                              : "driver could not open");
        return;
    }

    // Our own reference keeps the service's handle the same across rescans, so
    // that its removal is recognised as the connected unit's.
    IOObjectRetain (service);
    connectedService = service;
    connected = true;

    // A unit whose identity cannot be read has device-id 0, never the last
    // unit's, so that no image is chosen for a device this unit is not.
    // Without a "device UID" the message stays as it was.
    deviceId = 0;
    std::string uid;
    if (RegistryProperties::ReadDeviceUid (service, uid))
    {
        RegistryProperties::ReadParentDeviceId (service, deviceId);
        SetMessage ("%s", uid.c_str());
    }
}
