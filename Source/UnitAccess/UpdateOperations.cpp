// The operations on the connected unit: versions, erase, programming, finalise
// and the update-mode registers. Each sends nothing while no unit is connected.

#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "UnitAccess/UnitCalls.h"
#include "UnitAccess/UnitProtocol.h"

#include <thread>

using namespace UnitProtocol;

namespace
{
bool AllSet (uint32_t word, uint32_t bits)
{
    return (word & bits) == bits;
}

// Reading the status again cannot help once the unit or its driver has gone.
bool UnitIsGone (kern_return_t result)
{
    return result == kIOReturnNoDevice || result == kIOReturnNotResponding || result == kIOReturnNotOpen;
}
}

ClientStatus VRX_UpdateClientInterface::ReadVersions (uint32_t& firmware, uint32_t& secondary)
{
    if (! connected)
        return ClientStatus::NotConnected;

    uint64_t value = 0;
    if (const kern_return_t result = UnitCalls::ReadRegister (connection, kRegFirmwareVersion, value); result != KERN_SUCCESS)
    {
        SetMessage ("error: %08x", unsigned (result));
        return ClientStatus::IoError;
    }
    firmwareVersion = uint32_t (value);
    firmware = firmwareVersion;
    statusRegister = firmwareVersion <= lastOldStatusFirmware ? kRegStatusOldFirmware : kRegStatus;

    // The secondary version is informational: its failure is noted, not fatal.
    if (const kern_return_t result = UnitCalls::ReadRegister (connection, kRegSecondaryVersion, value); result != KERN_SUCCESS)
        SetMessage ("error: %08x", unsigned (result));
    else
    {
        secondaryVersion = uint32_t (value);
        secondary = secondaryVersion;
    }

    if (const kern_return_t result = UnitCalls::ReadRegister (connection, kRegHardwareInfo, value); result != KERN_SUCCESS)
    {
        SetMessage ("error: %08x", unsigned (result));
        return ClientStatus::IoError;
    }
    hardwareRevision = HardwareRevisionOf (value);
    hardwareSubRevision = HardwareSubRevisionOf (value);
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::BeginUpdate()
{
    if (connected)
    {
        UnitCalls::WriteUpdateMode (connection, true);
        UnitCalls::CallMethod (connection, kSelStartErase);
    }
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::CheckErase (bool& erased)
{
    if (! connected)
        return ClientStatus::Ok;

    // A failed read counts as an erase still running: the caller polls again.
    uint64_t status = 0;
    if (UnitCalls::ReadRegister (connection, statusRegister, status) != KERN_SUCCESS)
        return ClientStatus::Ok;

    const uint32_t word = uint32_t (status);
    if (AllSet (word, eraseDoneBits))
    {
        erased = true;
        return ClientStatus::Ok;
    }
    if ((word & eraseErrorBits) != 0)
    {
        SetMessage ("Erase Error: %08llx.\n", static_cast<unsigned long long> (status));
        erased = false;
        return static_cast<ClientStatus> (word);
    }
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::BeginProgramming()
{
    if (connected)
        UnitCalls::CallMethod (connection, kSelBeginProgramming);
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::WriteBlock (const uint8_t*, uint32_t length, uint32_t)
{
    // The block goes out of the client's own transfer buffer, which the caller
    // filled; without one, or beyond its end, there is nothing to send.
    if (connected && transferBuffer != nullptr && length <= transferBufferSize)
        UnitCalls::SendBlock (connection, transferBuffer.get(), length);
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::IsReadyForData (bool& ready)
{
    ready = true;
    if (! connected)
        return ClientStatus::Ok;
    if (UnitCalls::ReadReadyFlag (connection, ready) != KERN_SUCCESS)
        return ClientStatus::IoError;
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::FinalizeUpdate()
{
    if (! connected)
        return ClientStatus::Ok;

    UnitCalls::CallMethod (connection, kSelFinalize);

    // Bit 17 says the unit has finished; until then it is polled with a pause
    // in between. A failed read, or bit 17 without success, is read again at
    // once, but only so often: a unit that has gone, or that never reports
    // success, must not hold the message thread for ever.
    uint64_t lastStatus = 0;
    int pauses = 0;
    int rereadsInARow = 0;
    for (;;)
    {
        uint64_t status = 0;
        const kern_return_t result = UnitCalls::ReadRegister (connection, statusRegister, status);
        if (result == KERN_SUCCESS)
            lastStatus = status;

        const uint32_t word = uint32_t (status);
        if (result == KERN_SUCCESS && (word & finalizeFinished) == 0)
        {
            rereadsInARow = 0;
            std::this_thread::sleep_for (finalizePollWait);
            if (++pauses == finalizePolls)
                return TimeOutFinalize (lastStatus);
            continue;
        }
        if (result == KERN_SUCCESS && AllSet (word, finalizeSuccessBits))
            break;
        if (UnitIsGone (result) || rereadsInARow == maxImmediateFinalizeRereads)
            return TimeOutFinalize (lastStatus);
        ++rereadsInARow;
    }

    if (connected)
        UnitCalls::WriteUpdateMode (connection, false);
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::TimeOutFinalize (uint64_t lastStatus)
{
    // The mode registers keep bit 31: the unit has not taken the new firmware.
    SetMessage ("error (%08llx)", static_cast<unsigned long long> (lastStatus));
    return ClientStatus::Timeout;
}

void VRX_UpdateClientInterface::EndUpdate()
{
    if (connected)
        UnitCalls::WriteUpdateMode (connection, false);
}
