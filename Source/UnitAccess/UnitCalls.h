#pragma once

// The driver's external methods as the client calls them over an open
// user-client connection. Each returns the call's kern_return_t.

#include "Platform/IOKit.h"

#include <cstddef>
#include <cstdint>

namespace UnitCalls
{
// Reads a 32-bit unit register; `value` gets the whole 64-bit output scalar
// and is left alone when the call fails.
kern_return_t ReadRegister (io_connect_t connection, uint32_t offset, uint64_t& value);

kern_return_t WriteRegister (io_connect_t connection, uint32_t offset, uint64_t value);

// A method without inputs or outputs (start erase, begin programming, finalise).
kern_return_t CallMethod (io_connect_t connection, uint32_t selector);

// The readiness poll; `ready` is left alone when the call fails.
kern_return_t ReadReadyFlag (io_connect_t connection, bool& ready);

kern_return_t SendBlock (io_connect_t connection, const uint8_t* bytes, size_t length);

// Writes the three update-mode registers with their patterns, bit 31 set or
// clear, in register order; the results are not examined.
void WriteUpdateMode (io_connect_t connection, bool underWay);
}
