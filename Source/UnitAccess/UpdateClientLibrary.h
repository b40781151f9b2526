#pragma once

// The update client as the rest of the program sees it: the operations on the
// VRX units, the list of units found by the last scan, and the status codes and
// events it reports. VRX_UpdateClientInterface implements it over the driver's
// IOKit user client.

#include "Platform/IOKit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results of the client's operations and of the probe of each unit during a
// scan. CheckErase alone returns other values: the low 32 bits of the unit's
// status word when the erase failed (IsEraseError), or the code of a call that
// failed when the unit has gone or stopped answering.
enum class ClientStatus : uint32_t
{
    Ok = 0,
    IoError = 1,        // a driver call failed
    NoMemory = 2,       // the transfer buffer could not be allocated
    NotConnected = 3,   // no unit is connected, or the unit could not be opened or read during a scan
    Timeout = 4,        // the finalise step did not finish in time
    InUse = 5,          // another client holds the unit exclusively
    NotAllowed = 6,     // the system does not let this program open the unit's driver
    Waiting = 7,        // a scan's probe of the unit has not answered yet; it goes on in the background
    Refused = 8         // the driver refused to open the unit with a code of no known meaning (ConnectResult)
};

// The unit's erase error bits (any of bits 18, 20, 22, 23 of its status).
inline constexpr uint32_t eraseErrorStatusBits = 0x00D40000;

// True for what CheckErase returns when the unit reports its erase failed;
// false for the code of a failed call (no IOKit or Mach code sets those bits).
constexpr bool IsEraseError (ClientStatus status)
{
    return (uint32_t (status) & eraseErrorStatusBits) != 0;
}

// The `event` argument of a ClientCallback.
enum class ClientEvent : int
{
    Disconnected = 2,   // the connected unit was let go
    ScanFinished = 3    // ScanUnits finished, whatever it found
};

// Called with the owner's context, a ClientEvent value and a reserved 0.
using ClientCallback = void (*) (void* context, int event, int reserved);

// What a unit's status says of its next power-cycle, as a scan reads it.
enum class PendingRestart : uint8_t
{
    Unknown,    // not read
    Nothing,    // no update is pending: it runs what it will run after a power-cycle
    NewImage,   // an image was finalised: a power-cycle brings it up
    Erased      // its store was erased and nothing finalised since: a power-cycle brings up the factory firmware
};

// One unit found by the last scan.
struct UnitRecord
{
    io_service_t service = 0;           // the unit's "VRX_Driver" service; the argument of ConnectUnit
    uint16_t deviceId = 0;              // the parent's "device-id"; 0 when unreadable
    char uid[32] = {};                  // "device UID", cut to 31 characters
    uint32_t firmwareVersion = 0;       // register 0x000; 0 when not read
    uint16_t hardwareRevision = 0;      // bits 4-19 of register 0x00C; 0 when not read
    uint16_t hardwareSubRevision = 0;   // bits 0-3 of register 0x00C; 0 when not read
    ClientStatus status = ClientStatus::Ok;   // Ok, NotConnected, InUse, NotAllowed or Waiting
    PendingRestart pendingRestart = PendingRestart::Unknown;   // from its status register
    bool upgradeCandidate = false;      // an 0xA0xx unit (bits 8-11 of deviceId clear)
};

class UnitConnection;

class Halvo_VRX_UpdateClientLibrary
{
public:
    virtual ~Halvo_VRX_UpdateClientLibrary() = default;

    virtual ClientStatus Initialize (void* context, ClientCallback callback) = 0;
    virtual ClientStatus GetTransferBuffer (uint8_t*& buffer, uint32_t& size) = 0;
    virtual ClientStatus BeginUpdate() = 0;
    virtual ClientStatus CheckErase (bool& erased) = 0;
    virtual ClientStatus BeginProgramming() = 0;
    virtual ClientStatus FinalizeUpdate() = 0;
    virtual ClientStatus WriteBlock (const uint8_t* buffer, uint32_t length, uint32_t startAddress) = 0;
    virtual ClientStatus IsReadyForData (bool& ready) = 0;
    virtual const char* GetMessage() = 0;
    virtual ClientStatus ReadVersions (uint32_t& firmwareVersion, uint32_t& secondaryVersion) = 0;
    virtual uint16_t GetDeviceId() = 0;
    virtual uint16_t GetHardwareRevision() = 0;
    virtual uint16_t GetHardwareSubRevision() = 0;
    virtual void ScanUnits() = 0;
    virtual void ConnectUnit (io_service_t service) = 0;
    // What the last ConnectUnit came to: Ok when it opened the unit; InUse
    // when another client holds it; NotAllowed when the system refuses this
    // program the driver; NotConnected when the unit did not answer its open
    // or is gone (and before any ConnectUnit); Refused when the driver refused
    // it with a code of no known meaning, which GetMessage then gives: "the
    // driver refused to open the unit (error e00002bc)".
    virtual ClientStatus ConnectResult() const = 0;
    virtual void EndUpdate() = 0;

    // FinalizeUpdate in two halves, for a caller that must not block while the
    // unit commits its image. StartFinalize asks the unit to check and commit.
    // CheckFinalize reads the finalise status once: Ok with `finished` false
    // while the unit works, Ok with `finished` true once it has committed (the
    // update-mode registers are then restored); Timeout, with the last status
    // in GetMessage, when the unit reports a failure or has gone, or when
    // `giveUp` is true (the caller's time is up) and it has not finished.
    virtual ClientStatus StartFinalize() = 0;
    virtual ClientStatus CheckFinalize (bool& finished, bool giveUp) = 0;

    // Lets the connected unit go, so that scans and other applications find it
    // free; Disconnected follows. Nothing happens when no unit is connected.
    virtual void ReleaseUnit() = 0;

    // The connected unit read again now, as a scan would list it: its
    // "device UID" and "device-id" from the registry, its versions and its
    // status register's word on its next power-cycle from the unit. Ok when
    // all of it was read; NotConnected without a connected unit, IoError
    // when a read failed (what was read is filled in). Its `service` stays 0:
    // the record holds no reference.
    virtual ClientStatus ReadConnectedUnit (UnitRecord& unit) = 0;

    // A connection of its own to the unit of `service`, for a run that
    // updates several units side by side (its OpenResult says what opening
    // it came to); the one connected unit above is not touched. The client's
    // scans read a unit it holds through it, and a unit that goes away
    // leaves it closed. Null where the client cannot hold several units
    // open: a run then goes one unit at a time.
    virtual std::unique_ptr<UnitConnection> OpenUnit (io_service_t service);

    // The units of the last scan, in the order the registry returned them.
    std::vector<UnitRecord> unitList;

    // Why the last scan could not ask for the units at all ("too many
    // clients", "not running", ...); empty when it could. The list is then
    // empty, but that says nothing about the units.
    std::string scanProblem;
};
