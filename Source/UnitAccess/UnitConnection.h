#pragma once

// One open unit: the operations of an update on it, over a connection of its
// own. The client's own operations work on its one connected unit; a run that
// updates several units side by side holds one of these per unit at work
// (Halvo_VRX_UpdateClientLibrary::OpenUnit), each with its own transfer
// buffer, message and status register, so that no unit's calls wait for
// another's. Results are those of the client's operations of the same names.

#include "UnitAccess/UpdateClientLibrary.h"

#include <cstdint>

class UnitConnection
{
public:
    virtual ~UnitConnection() = default;

    // What opening the unit came to (see Halvo_VRX_UpdateClientLibrary::ConnectResult).
    virtual ClientStatus OpenResult() const = 0;
    // The unit is open: false once it was let go, or went away.
    virtual bool IsOpen() const = 0;

    virtual ClientStatus GetTransferBuffer (uint8_t*& buffer, uint32_t& size) = 0;
    virtual ClientStatus ReadVersions (uint32_t& firmwareVersion, uint32_t& secondaryVersion) = 0;
    virtual uint16_t GetDeviceId() = 0;
    virtual uint16_t GetHardwareRevision() = 0;
    virtual ClientStatus ReadConnectedUnit (UnitRecord& unit) = 0;
    virtual ClientStatus BeginUpdate() = 0;
    virtual ClientStatus CheckErase (bool& erased) = 0;
    virtual ClientStatus BeginProgramming() = 0;
    virtual ClientStatus IsReadyForData (bool& ready) = 0;
    virtual ClientStatus WriteBlock (const uint8_t* buffer, uint32_t length, uint32_t startAddress) = 0;
    virtual ClientStatus StartFinalize() = 0;
    virtual ClientStatus CheckFinalize (bool& finished, bool giveUp) = 0;
    virtual void EndUpdate() = 0;
    virtual const char* GetMessage() = 0;

    // Lets the unit go; nothing happens when it is not open.
    virtual void Release() = 0;
};

// A connection whose operations are a client's own on its one connected
// unit: what the unit is opened over says only how it was opened, whether it
// is still open and how it is let go.
class ClientUnitConnection : public UnitConnection
{
public:
    ClientStatus GetTransferBuffer (uint8_t*& buffer, uint32_t& size) override { return Client().GetTransferBuffer (buffer, size); }
    ClientStatus ReadVersions (uint32_t& firmware, uint32_t& secondary) override { return Client().ReadVersions (firmware, secondary); }
    uint16_t GetDeviceId() override { return Client().GetDeviceId(); }
    uint16_t GetHardwareRevision() override { return Client().GetHardwareRevision(); }
    ClientStatus ReadConnectedUnit (UnitRecord& unit) override { return Client().ReadConnectedUnit (unit); }
    ClientStatus BeginUpdate() override { return Client().BeginUpdate(); }
    ClientStatus CheckErase (bool& erased) override { return Client().CheckErase (erased); }
    ClientStatus BeginProgramming() override { return Client().BeginProgramming(); }
    ClientStatus IsReadyForData (bool& ready) override { return Client().IsReadyForData (ready); }
    ClientStatus WriteBlock (const uint8_t* buffer, uint32_t length, uint32_t start) override
    {
        return Client().WriteBlock (buffer, length, start);
    }
    ClientStatus StartFinalize() override { return Client().StartFinalize(); }
    ClientStatus CheckFinalize (bool& finished, bool giveUp) override { return Client().CheckFinalize (finished, giveUp); }
    void EndUpdate() override { Client().EndUpdate(); }
    const char* GetMessage() override { return Client().GetMessage(); }

protected:
    // The client whose connected unit this is.
    virtual Halvo_VRX_UpdateClientLibrary& Client() = 0;
};
