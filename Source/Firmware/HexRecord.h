#pragma once

#include <cstdint>

// Intel HEX record rules shared by the text and the file reader, so that both
// accept the same records.
namespace HexRecord
{
inline constexpr uint32_t data = 0x00;
inline constexpr uint32_t endOfFile = 0x01;
inline constexpr uint32_t extendedLinearAddress = 0x04;

// Byte count of the one type-04 record that carries an upper address.
inline constexpr uint32_t upperAddressByteCount = 2;

// Records whose checksum could only come out right because nothing after the
// type field is read as payload. Refusing them keeps every accepted record
// read the same way in both passes.
inline constexpr bool IsRefused (uint32_t recordType, uint32_t byteCount)
{
    if (recordType == extendedLinearAddress)
        return byteCount != upperAddressByteCount;
    return byteCount == 0 && (recordType == 0x02 || recordType == 0x03 || recordType == 0x05);
}

// How reading one record ended.
enum class Status : uint8_t
{
    Accepted,      // whole record read, checksum right
    InputEnded,    // the text, the stream or a conversion ran out first
    BadChecksum,
    Refused,       // see IsRefused
    NoRoom         // a data record larger than the space left; nothing of it consumed
};
}
