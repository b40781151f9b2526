// What every update client has unless it does better.

#include "UnitAccess/UpdateClientLibrary.h"

#include "UnitAccess/UnitConnection.h"

std::unique_ptr<UnitConnection> Halvo_VRX_UpdateClientLibrary::OpenUnit (io_service_t)
{
    return nullptr;
}
