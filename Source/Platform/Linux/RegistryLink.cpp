#include "Platform/Linux/RegistryLink.h"

#include "Platform/Linux/SimulatorChannel.h"

#include <mutex>

namespace RegistryLink
{
kern_return_t Call (const UnitWire::Body& request, UnitWire::Message& reply)
{
    // As long as the process: a thread may still ask the registry while it ends.
    static std::mutex& lock = *new std::mutex;
    static SimulatorChannel& channel = *new SimulatorChannel;
    const std::lock_guard<std::mutex> guard (lock);

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // A socket inherited across fork() belongs to the parent's conversation.
        if (! channel.IsOpen() || ! channel.OwnedByThisProcess())
            if (const kern_return_t connected = channel.Connect(); connected != kIOReturnSuccess)
                return connected;

        const uint32_t sequence = channel.Send (request);
        if (sequence == 0)
        {
            if (channel.SendFailure() != kIOReturnNoDevice)
                return channel.SendFailure();
            continue;   // the daemon went away since the last call: try a new socket
        }
        kern_return_t result = channel.Wait (sequence, reply);
        if (result != kIOReturnSuccess)
            channel.Close();
        // A daemon that took the request and closed without a word is not the
        // absence of one: the caller must not read it as "no units".
        if (result == kIOReturnNoDevice)
            result = kIOReturnIPCError;
        return result;
    }
    return kIOReturnNoDevice;
}
}
