// Units opened side by side: each over a client of its own that connects to
// that one unit (its own connection, transfer buffer, message and status
// register), known to the client that opened it so that its scans read the
// unit through that connection and its removal handler closes it.

#include "UnitAccess/UnitConnection.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "UnitAccess/ProbeBoard.h"

#include <algorithm>

class VRX_UpdateClientInterface::OpenedUnit final : public ClientUnitConnection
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

    void Release() override
    {
        if (const auto clients = ownerClients.lock())
            clients->erase (std::remove (clients->begin(), clients->end(), &unit), clients->end());
        unit.ReleaseUnit();
    }

private:
    Halvo_VRX_UpdateClientLibrary& Client() override { return unit; }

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
