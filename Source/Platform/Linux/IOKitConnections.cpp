// User-client connections: open, close and external methods. Each connection
// has its own socket to the daemon, which owns the unit for that socket.

#include "Platform/Linux/IOKitCalls.h"
#include "Platform/Linux/ObjectTable.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t maxInlineStructInput = 4096;
}

// Opens, closes and calls user clients, each over the socket held by its ConnectionObject.
// IOServiceOpen connects, asks the daemon for the service and puts the object in ObjectTable once
// the daemon has agreed; the two call functions find it there by handle, send one request carrying
// its connectionId and copy the reply out. Errors come in two layers, first the exchange itself
// and then the result code inside the reply. After a fork the child shares the parent's socket, so
// the destructor, close and call paths test OwnedByThisProcess before sending.
ConnectionObject::~ConnectionObject()
{
    // A connection released without IOServiceClose: said without waiting for
    // the answer, as the closing socket alone frees the unit too.
    if (channel.IsOpen() && channel.OwnedByThisProcess())
        channel.Send (UnitWire::Close { connectionId });
}

kern_return_t IOServiceOpen (io_service_t service, task_port_t, uint32_t type, io_connect_t* connect)
{
    if (connect == nullptr)
        return kIOReturnBadArgument;
    *connect = IO_OBJECT_NULL;
    const auto serviceObject = ObjectTable::FindAs<ServiceObject> (service);
    if (serviceObject == nullptr)
        return kIOReturnBadArgument;

    auto connection = std::make_shared<ConnectionObject>();
    if (const kern_return_t connected = connection->channel.Connect(); connected != kIOReturnSuccess)
        return connected;

    UnitWire::Message reply;
    kern_return_t result = connection->channel.Call (UnitWire::Open { serviceObject->serviceId, type }, reply);
    const UnitWire::OpenReply* opened = nullptr;
    if (result == kIOReturnSuccess)
        result = ReplyAs (reply, opened);
    if (result == kIOReturnSuccess)
        result = kern_return_t (opened->result);
    if (result != kIOReturnSuccess)
    {
        connection->channel.Close();
        return result;
    }
    connection->connectionId = opened->connectionId;
    *connect = ObjectTable::Add (std::move (connection));
    return kIOReturnSuccess;
}

kern_return_t IOServiceClose (io_connect_t connect)
{
    const auto connection = ObjectTable::FindAs<ConnectionObject> (connect);
    if (connection == nullptr)
        return kIOReturnBadArgument;

    // Waiting for the answer means the unit is free before anything else this
    // process asks; the socket closes whatever the answer.
    kern_return_t result = kIOReturnNoDevice;
    // Tested before anything is sent: a Close from a forked child would go out on the parent's
    // socket and end the parent's hold on the unit. The initial kIOReturnNoDevice stands when the
    // channel is already closed, for instance after a reply timeout.
    if (! connection->channel.OwnedByThisProcess())
        result = kIOReturnNotOpen;   // the parent's connection: only the handle goes
    else if (connection->channel.IsOpen())
    {
        UnitWire::Message reply;
        result = connection->channel.Call (UnitWire::Close { connection->connectionId }, reply);
        const UnitWire::StatusReply* status = nullptr;
        if (result == kIOReturnSuccess)
            result = ReplyAs (reply, status);
        if (result == kIOReturnSuccess)
            result = kern_return_t (status->result);
    }
    connection->channel.Close();
    // The local shared pointer still holds the object, so its destructor runs no earlier than the
    // return, with the channel closed and no second Close to send.
    ObjectTable::Remove (connect);
    return result;
}

kern_return_t IOConnectCallScalarMethod (io_connect_t connect, uint32_t selector, const uint64_t* input,
                                         uint32_t inputCount, uint64_t* output, uint32_t* outputCount)
{
    const uint32_t room = outputCount != nullptr ? *outputCount : 0;
    if (inputCount > UnitWire::maxScalarCount || (inputCount > 0 && input == nullptr) || (room > 0 && output == nullptr))
        return kIOReturnBadArgument;
    const auto connection = ObjectTable::FindAs<ConnectionObject> (connect);
    if (connection == nullptr)
        return kIOReturnBadArgument;
    if (! connection->channel.OwnedByThisProcess())
        return kIOReturnNotOpen;   // inherited across fork(): the replies would be the parent's

    UnitWire::ScalarCall call;
    call.connectionId = connection->connectionId;
    call.selector = selector;
    call.inputs.assign (input, input + inputCount);
    // Too much room is cut to the limit, whereas too many inputs are refused: room for 20 asks for
    // 16, but 17 inputs give kIOReturnBadArgument.
    call.outputCount = std::min<uint32_t> (room, UnitWire::maxScalarCount);

    UnitWire::Message reply;
    if (const kern_return_t result = connection->channel.Call (call, reply); result != kIOReturnSuccess)
        return result;
    const UnitWire::ScalarReply* scalars = nullptr;
    if (const kern_return_t result = ReplyAs (reply, scalars); result != kIOReturnSuccess)
        return result;

    // Bounded by the caller's room whatever the reply holds: with room for 2 and 5 scalars
    // returned, 2 are copied and the count becomes 2.
    const uint32_t count = std::min<uint32_t> (room, uint32_t (scalars->outputs.size()));
    std::copy_n (scalars->outputs.begin(), count, output);
    if (outputCount != nullptr)
        *outputCount = count;
    // The outputs and count are written even when this result is an error; they stay untouched
    // only when the exchange itself failed.
    return kern_return_t (scalars->result);
}

kern_return_t IOConnectCallStructMethod (io_connect_t connect, uint32_t selector, const void* inputStruct,
                                         size_t inputStructCount, void* outputStruct, size_t* outputStructCount)
{
    const size_t room = outputStructCount != nullptr ? *outputStructCount : 0;
    if ((inputStructCount > 0 && inputStruct == nullptr) || (room > 0 && outputStruct == nullptr))
        return kIOReturnBadArgument;
    // A Mac passes more than this out of line, which a driver that takes its
    // struct input in line (as the VRX driver does) refuses.
    if (inputStructCount > maxInlineStructInput)
        return kIOReturnBadArgument;
    const auto connection = ObjectTable::FindAs<ConnectionObject> (connect);
    if (connection == nullptr)
        return kIOReturnBadArgument;
    if (! connection->channel.OwnedByThisProcess())
        return kIOReturnNotOpen;   // inherited across fork(): the replies would be the parent's

    UnitWire::StructCall call;
    call.connectionId = connection->connectionId;
    call.selector = selector;
    const auto* bytes = static_cast<const uint8_t*> (inputStruct);
    call.input.assign (bytes, bytes + inputStructCount);
    call.outputSize = uint32_t (room);

    UnitWire::Message reply;
    if (const kern_return_t result = connection->channel.Call (call, reply); result != kIOReturnSuccess)
        return result;
    const UnitWire::StructReply* answer = nullptr;
    if (const kern_return_t result = ReplyAs (reply, answer); result != kIOReturnSuccess)
        return result;

    const size_t count = std::min (room, answer->output.size());
    if (count > 0)
        std::memcpy (outputStruct, answer->output.data(), count);
    if (outputStructCount != nullptr)
        *outputStructCount = count;
    return kern_return_t (answer->result);
}
