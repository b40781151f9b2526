// The operations on the connected unit: versions, erase, programming, finalise
// and the update-mode registers. Each sends nothing while no unit is connected.

#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "UnitAccess/UnitCalls.h"
#include "UnitAccess/UnitProtocol.h"

#include <algorithm>

using namespace UnitProtocol;

namespace
{
bool AllSet (uint32_t word, uint32_t bits)
{
    return (word & bits) == bits;
}

// Reading the status again cannot help once the unit or its driver has gone.
// Apple does not say what a call to a unit gone mid-call answers; these are
// the codes that say so (the last: the driver's port is gone).
bool UnitIsGone (kern_return_t result)
{
    switch (result)
    {
        case kIOReturnNoDevice:
        case kIOReturnNotResponding:
        case kIOReturnNotOpen:
        case kIOReturnNotAttached:
        case kIOReturnAborted:
        case kIOReturnOffline:
        case MACH_SEND_INVALID_DEST: return true;
        default: return false;
    }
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
    failedStatusReads = 0;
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
    // A unit that has gone or stopped answering will not finish, though: that
    // ends the erase as an error, with the call's code, and so do too many
    // failed reads in a row, whatever their code.
    uint64_t status = 0;
    erased = false;
    if (const kern_return_t result = UnitCalls::ReadRegister (connection, statusRegister, status); result != KERN_SUCCESS)
    {
        if (! UnitIsGone (result) && ++failedStatusReads < lostAfterFailedReads)
            return ClientStatus::Ok;
        SetMessage ("error: %08x", unsigned (result));
        return static_cast<ClientStatus> (uint32_t (result));
    }
    failedStatusReads = 0;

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
    // filled; without one, or beyond its end, there is nothing to send. A
    // block the unit refuses is not part of its image: the caller must know.
    if (connected && transferBuffer != nullptr && length <= transferBufferSize
        && UnitCalls::SendBlock (connection, transferBuffer.get(), length) != KERN_SUCCESS)
        return ClientStatus::IoError;
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::IsReadyForData (bool& ready)
{
    // Only a true "ready" reading lets a block go: a block sent to a busy unit
    // is lost. A failed read is not ready; a unit that has gone or stopped
    // answering says so with NotConnected.
    ready = false;
    if (! connected)
        return ClientStatus::NotConnected;
    bool flag = false;
    if (const kern_return_t result = UnitCalls::ReadReadyFlag (connection, flag); result != KERN_SUCCESS)
    {
        SetMessage ("error: %08x", unsigned (result));
        return UnitIsGone (result) ? ClientStatus::NotConnected : ClientStatus::IoError;
    }
    ready = flag;
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::StartFinalize()
{
    if (! connected)
        return ClientStatus::NotConnected;
    lastFinalizeStatus = 0;
    UnitCalls::CallMethod (connection, kSelFinalize);
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::CheckFinalize (bool& finished, bool giveUp)
{
    finished = false;
    if (! connected)
        return ClientStatus::NotConnected;
    switch (PollFinalize())
    {
        case FinalizePoll::Finished:
            UnitCalls::WriteUpdateMode (connection, false);
            finished = true;
            return ClientStatus::Ok;
        case FinalizePoll::GiveUp:
            return TimeOutFinalize();
        case FinalizePoll::Pending:
            break;
    }
    return giveUp ? TimeOutFinalize() : ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::FinalizeUpdate()
{
    if (! connected)
        return ClientStatus::Ok;

    // The unit has five times finalizePollWait to set bit 17, measured on the
    // clock, so that slow replies count as much as the pauses between them.
    // The status is read every finalizeStatusInterval, so that the call
    // returns as soon as the unit has finished.
    const auto deadline = now() + finalizePolls * finalizePollWait;
    const auto slice = std::max (std::chrono::milliseconds (1), std::min (finalizeStatusInterval, finalizePollWait));

    StartFinalize();
    bool finished = false;
    for (;;)
    {
        const bool timeIsUp = now() >= deadline;
        const ClientStatus status = CheckFinalize (finished, timeIsUp);
        if (status != ClientStatus::Ok || finished)
            return status;
        sleep (slice);
    }
}

// One look at the finalise status. A failed read, or bit 17 without success,
// is read again at once, but only so often: a unit that has gone, or that
// never reports success, must not be waited for for ever.
VRX_UpdateClientInterface::FinalizePoll VRX_UpdateClientInterface::PollFinalize()
{
    for (int rereads = 0;; ++rereads)
    {
        uint64_t status = 0;
        const kern_return_t result = UnitCalls::ReadRegister (connection, statusRegister, status);
        if (result == KERN_SUCCESS)
        {
            lastFinalizeStatus = status;
            const uint32_t word = uint32_t (status);
            if ((word & finalizeFinished) == 0)
                return FinalizePoll::Pending;
            if (AllSet (word, finalizeSuccessBits))
                return FinalizePoll::Finished;
        }
        if (UnitIsGone (result) || rereads == maxImmediateFinalizeRereads)
            return FinalizePoll::GiveUp;
    }
}

ClientStatus VRX_UpdateClientInterface::TimeOutFinalize()
{
    // The mode registers keep bit 31: the unit has not taken the new firmware.
    SetMessage ("error (%08llx)", static_cast<unsigned long long> (lastFinalizeStatus));
    return ClientStatus::Timeout;
}

void VRX_UpdateClientInterface::EndUpdate()
{
    if (connected)
        UnitCalls::WriteUpdateMode (connection, false);
}

void VRX_UpdateClientInterface::ReleaseUnit()
{
    if (connected)
        Disconnect();
}
