/*
 * Turns register, flag and block operations into IOKit external-method calls, with register
 * arguments as 64-bit scalars and block bytes as struct input. No state is kept and nothing is
 * retried, so the order of calls and the answer to a failure rest with the caller.
 */
#include "UnitAccess/UnitCalls.h"

#include "UnitAccess/UnitProtocol.h"

namespace UnitCalls
{
using namespace UnitProtocol;

kern_return_t ReadRegister (io_connect_t connection, uint32_t offset, uint64_t& value)
{
    // The first scalar selects the register window; the unit has only window 0.
    const uint64_t input[] = { 0, offset };
    uint64_t output = 0;
    // Goes in as the room in `output`, counted in scalars, and comes back as the number returned.
    uint32_t outputCount = 1;
    const kern_return_t result = IOConnectCallScalarMethod (connection, kSelReadRegister, input, 2, &output, &outputCount);
    if (result == KERN_SUCCESS)
        value = output;
    return result;
}

kern_return_t WriteRegister (io_connect_t connection, uint32_t offset, uint64_t value)
{
    const uint64_t input[] = { 0, offset, value };
    uint32_t outputCount = 0;
    return IOConnectCallScalarMethod (connection, kSelWriteRegister, input, 3, nullptr, &outputCount);
}

kern_return_t CallMethod (io_connect_t connection, uint32_t selector)
{
    uint32_t outputCount = 0;
    return IOConnectCallScalarMethod (connection, selector, nullptr, 0, nullptr, &outputCount);
}

kern_return_t ReadReadyFlag (io_connect_t connection, bool& ready)
{
    uint64_t output = 0;
    uint32_t outputCount = 1;
    const kern_return_t result = IOConnectCallScalarMethod (connection, kSelReadyForData, nullptr, 0, &output, &outputCount);
    // Any nonzero scalar counts as ready.
    if (result == KERN_SUCCESS)
        ready = output != 0;
    return result;
}

kern_return_t SendBlock (io_connect_t connection, const uint8_t* bytes, size_t length)
{
    return IOConnectCallStructMethod (connection, kSelWriteBlock, bytes, length, nullptr, nullptr);
}

void WriteUpdateMode (io_connect_t connection, bool underWay)
{
    // A failed write does not end the loop, so the registers after it are still written.
    for (const auto& mode : updateModeRegisters)
        WriteRegister (connection, mode.offset, mode.pattern | (underWay ? updateUnderWay : 0));
}
}
