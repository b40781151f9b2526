// Units opened side by side: each over a client of its own that connects to
// that one unit (its own connection, transfer buffer, message and status
// register), known to the client that opened it so that its scans read the
// unit through that connection and its removal handler closes it.

#include "UnitAccess/UnitConnection.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "UnitAccess/ProbeBoard.h"

#include <algorithm>

class VRX_UpdateClientInterface::OpenedUnit final : public UnitConnection
{
public:
    OpenedUnit (std::weak_ptr<OpenedClients> clientsOfTheOwner, io_service_t service)
        : ownerClients (std::move (clientsOfTheOwner))
    {
        unit.ConnectUnit (service);
        if (const auto clients = ownerClients.lock(); clients != nullptr && unit.connected)
            clients->push_back (&unit);
    }

    ~OpenedUnit() override { Release(); }

    ClientStatus OpenResult() const override { return unit.ConnectResult(); }
    bool IsOpen() const override { return unit.connected; }
    ClientStatus GetTransferBuffer (uint8_t*& buffer, uint32_t& size) override { return unit.GetTransferBuffer (buffer, size); }
    ClientStatus ReadVersions (uint32_t& firmware, uint32_t& secondary) override { return unit.ReadVersions (firmware, secondary); }
    uint16_t GetDeviceId() override { return unit.GetDeviceId(); }
    uint16_t GetHardwareRevision() override { return unit.GetHardwareRevision(); }
    ClientStatus ReadConnectedUnit (UnitRecord& record) override { return unit.ReadConnectedUnit (record); }
    ClientStatus BeginUpdate() override { return unit.BeginUpdate(); }
    ClientStatus CheckErase (bool& erased) override { return unit.CheckErase (erased); }
    ClientStatus BeginProgramming() override { return unit.BeginProgramming(); }
    ClientStatus IsReadyForData (bool& ready) override { return unit.IsReadyForData (ready); }
    ClientStatus WriteBlock (const uint8_t* buffer, uint32_t length, uint32_t start) override
    {
        return unit.WriteBlock (buffer, length, start);
    }
    ClientStatus StartFinalize() override { return unit.StartFinalize(); }
    ClientStatus CheckFinalize (bool& finished, bool giveUp) override { return unit.CheckFinalize (finished, giveUp); }
    void EndUpdate() override { unit.EndUpdate(); }
    const char* GetMessage() override { return unit.GetMessage(); }

    void Release() override
    {
        if (const auto clients = ownerClients.lock())
            clients->erase (std::remove (clients->begin(), clients->end(), &unit), clients->end());
        unit.ReleaseUnit();
    }

private:
    const std::weak_ptr<OpenedClients> ownerClients;
    // No callback, no notifications, no scans: only the unit's connection.
    VRX_UpdateClientInterface unit;
};

std::unique_ptr<UnitConnection> VRX_UpdateClientInterface::OpenUnit (io_service_t service)
{
    // Our own probe of the unit holds it open for a moment: it is let finish first.
    if (probes != nullptr)
        probes->Release (service);
    return std::make_unique<OpenedUnit> (openedUnits, service);
}

io_connect_t VRX_UpdateClientInterface::HeldConnection (io_service_t service) const
{
    if (connected && IOObjectIsEqualTo (service, connectedService))
        return connection;
    for (const VRX_UpdateClientInterface* opened : *openedUnits)
        if (opened->connected && IOObjectIsEqualTo (service, opened->connectedService))
            return opened->connection;
    return 0;
}
