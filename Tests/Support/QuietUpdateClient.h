#pragma once

// An update client that finds no units and never reports anything, not even
// the end of its scan: a panel built over it keeps its widgets as they were
// created, for tests and benchmarks of the presentation alone. Its Initialize
// may also fail, as the driver-backed one does without an IOKit main port.

#include "UnitAccess/UpdateClientLibrary.h"

#include <memory>

class QuietUpdateClient final : public Halvo_VRX_UpdateClientLibrary
{
public:
    explicit QuietUpdateClient (ClientStatus result = ClientStatus::Ok) : initializeResult (result) {}

    static std::unique_ptr<Halvo_VRX_UpdateClientLibrary> Create() { return std::make_unique<QuietUpdateClient>(); }

    ClientStatus Initialize (void*, ClientCallback) override { return initializeResult; }
    ClientStatus GetTransferBuffer (uint8_t*&, uint32_t&) override { return ClientStatus::NotConnected; }
    ClientStatus BeginUpdate() override { return ClientStatus::NotConnected; }
    ClientStatus CheckErase (bool&) override { return ClientStatus::NotConnected; }
    ClientStatus BeginProgramming() override { return ClientStatus::NotConnected; }
    ClientStatus FinalizeUpdate() override { return ClientStatus::NotConnected; }
    ClientStatus WriteBlock (const uint8_t*, uint32_t, uint32_t) override { return ClientStatus::NotConnected; }
    ClientStatus IsReadyForData (bool&) override { return ClientStatus::NotConnected; }
    const char* GetMessage() override { return ""; }
    ClientStatus ReadVersions (uint32_t&, uint32_t&) override { return ClientStatus::NotConnected; }
    uint16_t GetDeviceId() override { return 0; }
    uint16_t GetHardwareRevision() override { return 0; }
    uint16_t GetHardwareSubRevision() override { return 0; }
    void ScanUnits() override {}
    void ConnectUnit (io_service_t) override {}
    void EndUpdate() override {}
    ClientStatus StartFinalize() override { return ClientStatus::NotConnected; }
    ClientStatus CheckFinalize (bool&, bool) override { return ClientStatus::NotConnected; }
    void ReleaseUnit() override {}
    ClientStatus ReadConnectedUnit (UnitRecord&) override { return ClientStatus::NotConnected; }

private:
    const ClientStatus initializeResult;
};
