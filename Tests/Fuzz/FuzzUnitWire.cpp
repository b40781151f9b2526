// Feeds arbitrary bytes to the unit wire decoder as the daemon reads a client's
// stream: frame after frame until one is incomplete or has an unusable length.
// Every decoded message must encode back to exactly the bytes it came from.

#include "Wire/UnitWire.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    size_t offset = 0;
    while (offset < size)
    {
        UnitWire::Message message;
        const UnitWire::DecodeResult result = UnitWire::Decode (data + offset, size - offset, message);
        if (result.consumed > size - offset)
            std::abort();
        if (result.status == UnitWire::DecodeStatus::NeedMore || result.status == UnitWire::DecodeStatus::BadLength)
            break;
        if (result.consumed < UnitWire::lengthFieldSize + UnitWire::bodyHeaderSize)
            std::abort();
        if (result.status == UnitWire::DecodeStatus::Complete)
        {
            std::vector<uint8_t> again;
            if (! UnitWire::Encode (message, again) || again.size() != result.consumed
                || std::memcmp (again.data(), data + offset, again.size()) != 0)
                std::abort();
        }
        offset += result.consumed;
    }
    return 0;
}
