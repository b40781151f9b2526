#pragma once

#include <cstdint>

// The order a HEX file's data must come in. The unit takes the data bytes in
// the order they are sent and never learns an address, so a file arrives as
// it is meant only when its data records, in file order, run from where the
// firmware starts upward without a gap: each begins where the one before it
// ended. Swapped, duplicated, overlapping or gapped records, data placed
// elsewhere, and data before any extended-address record all break that.
// Both readers' validation passes feed every record through one of these.
class HexAddressOrder final
{
public:
    // Where every firmware image's data begin.
    static constexpr uint32_t firstAddress = 0x00220000;

    enum class Verdict : uint8_t
    {
        InOrder,
        NoUpperAddress,   // a data record before any type-04 record
        WrongStart,       // the first data are not at firstAddress
        OutOfPlace        // data not where the data before them ended
    };

    void UpperAddress (uint32_t upperShifted) noexcept
    {
        upper = upperShifted;
        upperSeen = true;
    }

    // A data record of `byteCount` bytes at `offset` under the last upper address.
    Verdict Data (uint32_t offset, uint32_t byteCount) noexcept
    {
        if (! upperSeen)
            return Verdict::NoUpperAddress;
        found = upper + offset;
        if (found != due)
            return dataSeen ? Verdict::OutOfPlace : Verdict::WrongStart;
        dataSeen = true;
        due = found + byteCount;
        return Verdict::InOrder;
    }

    // The address of the data record judged last, and where it should have been.
    uint32_t FoundAddress() const noexcept { return found; }
    uint32_t DueAddress() const noexcept { return due; }

private:
    uint32_t upper = 0;
    bool upperSeen = false;
    bool dataSeen = false;
    uint32_t found = 0;
    uint32_t due = firstAddress;
};
