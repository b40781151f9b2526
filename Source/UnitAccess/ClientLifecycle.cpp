// The client's life: construction, Initialize, the transfer buffer, the stored
// identity of the connected unit, its messages and events, and letting a unit go.

#include "UnitAccess/VRX_UpdateClientInterface.h"
#include "UnitAccess/ProbeBoard.h"

#include "Diagnostics/DebugLog.h"
#include "UnitAccess/MainPort.h"
#include "UnitAccess/UnitProtocol.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <thread>

namespace
{
// The owner keeps more units than this only in unusual set-ups; the list grows.
constexpr size_t expectedUnitCount = 18;
}

VRX_UpdateClientInterface::VRX_UpdateClientInterface (std::chrono::milliseconds pollWait, Sleeper sleeper, TimeSource clock)
    : statusRegister (UnitProtocol::kRegStatus), finalizePollWait (pollWait),
      // A sleeper that does not really sleep moves the default clock on by
      // what it was asked to wait, so that the finalise budget still ends.
      sleep (sleeper ? Sleeper ([this, sleeper] (std::chrono::milliseconds d) { sleeper (d); skippedTime += d; })
                     : Sleeper ([] (std::chrono::milliseconds d) { std::this_thread::sleep_for (d); })),
      now (clock ? std::move (clock) : TimeSource ([this] { return std::chrono::steady_clock::now() + skippedTime; }))
{
    unitList.reserve (expectedUnitCount);
}

VRX_UpdateClientInterface::~VRX_UpdateClientInterface()
{
    // The owner hears Disconnected and must still be able to take it.
    if (connected)
        Disconnect();
    // Destroying a port also ends its notifications and takes its source off the run loop.
    if (firstMatchPort != nullptr)
        IONotificationPortDestroy (firstMatchPort);
    if (terminatePort != nullptr)
        IONotificationPortDestroy (terminatePort);
    for (const io_iterator_t iterator : { firstMatchIterator, terminateIterator, scanIterator })
        if (iterator != 0)
            IOObjectRelease (iterator);
    ReleaseUnitList();
}

ClientStatus VRX_UpdateClientInterface::Initialize (void* newContext, ClientCallback newCallback)
{
    callback = newCallback;
    context = newContext;
    mainPort = DefaultMainPort();
    ScanUnits();
    return ClientStatus::Ok;
}

ClientStatus VRX_UpdateClientInterface::GetTransferBuffer (uint8_t*& buffer, uint32_t& size)
{
    if (! connected)
        return ClientStatus::NotConnected;
    std::unique_ptr<uint8_t[]> block (new (std::nothrow) uint8_t[UnitProtocol::transferBufferSize]);
    if (block == nullptr)
        return ClientStatus::NoMemory;
    transferBuffer = std::move (block);
    buffer = transferBuffer.get();
    size = UnitProtocol::transferBufferSize;
    return ClientStatus::Ok;
}

const char* VRX_UpdateClientInterface::GetMessage()
{
    return messageText;
}

uint16_t VRX_UpdateClientInterface::GetDeviceId()
{
    return deviceId;
}

uint16_t VRX_UpdateClientInterface::GetHardwareRevision()
{
    return hardwareRevision;
}

uint16_t VRX_UpdateClientInterface::GetHardwareSubRevision()
{
    return hardwareSubRevision;
}

void VRX_UpdateClientInterface::Disconnect()
{
    DebugLog::Write ("disconnecting from driver.");
    if (connected)
    {
        IOServiceClose (connection);
        IOObjectRelease (connectedService);
        connectedService = 0;
        connection = 0;
    }
    connected = false;
    SetMessage ("no driver present.");
    SendEvent (ClientEvent::Disconnected);
}

void VRX_UpdateClientInterface::SendEvent (ClientEvent event)
{
    if (callback != nullptr)
        callback (context, static_cast<int> (event), 0);
}

void VRX_UpdateClientInterface::SetMessage (const char* format, ...)
{
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (messageText, sizeof messageText, format, arguments);
    va_end (arguments);
}

void VRX_UpdateClientInterface::ReleaseUnitList()
{
    for (const UnitRecord& unit : unitList)
        IOObjectRelease (unit.service);
    unitList.clear();
}
