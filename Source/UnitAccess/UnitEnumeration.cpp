// Finding the units (ScanUnits) and opening the one an update works on
// (ConnectUnit).

#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "Diagnostics/DebugLog.h"
#include "Platform/CallDeadline.h"
#include "UnitAccess/OpenResults.h"
#include "UnitAccess/ProbeBoard.h"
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
using Answer = ProbeBoard::Answer;

// Reads the unit's versions through an open connection, as long as
// `keepAsking` says so between the calls; a unit that stops being asked
// counts as not answering.
template <typename KeepAsking>
Answer ReadIdentity (io_connect_t connection, KeepAsking keepAsking)
{
    Answer answer;
    uint64_t value = 0;
    if (! keepAsking() || UnitCalls::ReadRegister (connection, kRegFirmwareVersion, value) != KERN_SUCCESS)
        return answer;
    answer.firmwareVersion = uint32_t (value);
    if (keepAsking() && UnitCalls::ReadRegister (connection, kRegHardwareInfo, value) == KERN_SUCCESS)
    {
        answer.hardwareRevision = HardwareRevisionOf (value);
        answer.hardwareSubRevision = HardwareSubRevisionOf (value);
    }
    // The unit's own word on an update it holds until its power-cycle: the
    // status of a finalise or an erase stays until the unit restarts.
    const uint32_t statusRegister = answer.firmwareVersion <= lastOldStatusFirmware ? kRegStatusOldFirmware : kRegStatus;
    if (keepAsking() && UnitCalls::ReadRegister (connection, statusRegister, value) == KERN_SUCCESS)
    {
        const auto status = uint32_t (value);
        if ((status & finalizeFinished) != 0 && (status & finalizeSuccessBits) == finalizeSuccessBits)
            answer.pendingRestart = PendingRestart::NewImage;
        else if ((status & eraseDoneBits) == eraseDoneBits)
            answer.pendingRestart = PendingRestart::Erased;
        else
            answer.pendingRestart = PendingRestart::Nothing;
    }
    answer.status = ClientStatus::Ok;
    return answer;
}

void Fill (UnitRecord& unit, const Answer& answer)
{
    unit.status = answer.status;
    unit.firmwareVersion = answer.firmwareVersion;
    unit.hardwareRevision = answer.hardwareRevision;
    unit.hardwareSubRevision = answer.hardwareSubRevision;
    unit.pendingRestart = answer.pendingRestart;
}

// Opens a short connection to read the unit's versions and leaves the unit
// free again; on a probe's own thread, each call bounded by `probeBound`.
Answer ProbeUnit (io_service_t service, const std::atomic<bool>& cancelled)
{
    const ScopedCallDeadline bound (Clock::now() + VRX_UpdateClientInterface::probeBound);
    const ScopedCallCancel givenUp (cancelled);
    Answer answer;
    if (cancelled)
        return answer;
    io_connect_t probe = 0;
    const kern_return_t opened = IOServiceOpen (service, mach_task_self(), userClientType, &probe);
    if (OpenResults::HeldElsewhere (opened))
        answer.status = ClientStatus::InUse;
    else if (OpenResults::NotAllowed (opened))
        answer.status = ClientStatus::NotAllowed;
    else if (opened == KERN_SUCCESS)
    {
        answer = ReadIdentity (probe, [&cancelled] { return ! cancelled; });
        IOServiceClose (probe);
    }
    else
    {
        // Counted as not answering; the code tells a developer which refusal it was.
        std::string uid;
        RegistryProperties::ReadDeviceUid (service, uid);
        DebugLog::Write ("%s: %s", uid.c_str(), OpenResults::RefusedWords (opened).c_str());
    }
    return answer;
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

    // Not named in time: listed, as not answering.
    const auto listUnanswered = [this] (io_service_t service) {
        UnitRecord unit;
        unit.service = service;
        IOObjectRetain (service);
        unit.status = ClientStatus::NotConnected;
        unitList.push_back (unit);
    };

    // The names come from the registry; the units themselves are asked side
    // by side once all are known.
    std::vector<ProbeBoard::Unit> asked;
    std::vector<size_t> askedAt;   // their places in the list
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
                // A unit we hold is read through our own connection, without
                // the bound (a call given up on would drop the update's
                // connection): a probe would be refused, and our own update
                // is no other application's.
                if (const io_connect_t held = HeldConnection (service); held != 0)
                    Fill (unit, ReadIdentity (held, [deadline] { return Clock::now() < deadline; }));
                else
                {
                    asked.push_back ({ service });
                    askedAt.push_back (unitList.size());
                }
                unitList.push_back (unit);
            }
        }
        IOObjectRelease (service);
    }

    if (probes == nullptr)
        probes = std::make_unique<ProbeBoard> (ProbeUnit);
    probes->Ask (asked, deadline);
    for (const size_t at : askedAt)
    {
        UnitRecord& unit = unitList[at];
        if (const auto answer = probes->AnswerOf (unit.service))
            Fill (unit, *answer);
        else
            unit.status = ClientStatus::Waiting;
    }
    SendEvent (ClientEvent::ScanFinished);
}

ClientStatus VRX_UpdateClientInterface::ReadConnectedUnit (UnitRecord& unit)
{
    unit = {};
    if (! connected)
        return ClientStatus::NotConnected;
    std::string uid;
    const bool named = RegistryProperties::ReadDeviceUid (connectedService, uid);
    if (named)
        std::snprintf (unit.uid, sizeof unit.uid, "%s", uid.c_str());
    const bool identified = named && RegistryProperties::ReadParentDeviceId (connectedService, unit.deviceId);
    unit.upgradeCandidate = identified && (unit.deviceId & 0x0F00) == 0;
    Fill (unit, ReadIdentity (connection, [] { return true; }));
    const bool read = unit.status == ClientStatus::Ok && unit.pendingRestart != PendingRestart::Unknown;
    return identified && read ? ClientStatus::Ok : ClientStatus::IoError;
}

void VRX_UpdateClientInterface::ConnectUnit (io_service_t service)
{
    if (connected)
        Disconnect();

    // Our own probe of the unit holds it open for a moment: it is let finish
    // first, and what it read, which the update makes stale, is dropped.
    std::string uid;
    const bool named = RegistryProperties::ReadDeviceUid (service, uid);
    if (probes != nullptr)
        probes->Release (service);

    const kern_return_t opened = IOServiceOpen (service, mach_task_self(), userClientType, &connection);
    if (opened != KERN_SUCCESS)
    {
        connection = 0;
        connected = false;
        if (OpenResults::HeldElsewhere (opened))
        {
            connectResult = ClientStatus::InUse;
            SetMessage ("%s", "hardware is in use");
        }
        else if (OpenResults::NotAllowed (opened))
        {
            connectResult = ClientStatus::NotAllowed;
            SetMessage ("%s", "driver access not allowed");
        }
        else
        {
            connectResult = OpenResults::NotAnswering (opened) ? ClientStatus::NotConnected : ClientStatus::Refused;
            const std::string refused = OpenResults::RefusedWords (opened);
            SetMessage ("%s", refused.c_str());
            DebugLog::Write ("%s: %s", uid.c_str(), refused.c_str());
        }
        return;
    }

    // Our own reference keeps the service's handle the same across rescans, so
    // that its removal is recognised as the connected unit's.
    IOObjectRetain (service);
    connectedService = service;
    connected = true;
    connectResult = ClientStatus::Ok;

    // A unit whose identity cannot be read has device-id 0, never the last
    // unit's, so that no image is chosen for a device this unit is not.
    // Without a "device UID" the message stays as it was.
    deviceId = 0;
    if (named)
    {
        RegistryProperties::ReadParentDeviceId (service, deviceId);
        SetMessage ("%s", uid.c_str());
    }
}
