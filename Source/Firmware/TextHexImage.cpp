#include "Firmware/TextHexImage.h"

#include "Firmware/HexDigits.h"
#include "Firmware/HexRecord.h"

namespace
{
using HexRecord::Status;

// Decodes the two hex digits at `cursor` and steps over them. Returns false at the
// text's end without looking past the NUL.
inline bool ReadByte (const char*& cursor, uint8_t& value)
{
    const uint8_t high = HexDigits::values[uint8_t (cursor[0])];
    if (high & HexDigits::endOfText)
        return false;
    const uint8_t low = HexDigits::values[uint8_t (cursor[1])];
    if (low & HexDigits::endOfText)
        return false;
    value = uint8_t (high << 4 | low);
    cursor += 2;
    return true;
}

// Reads one record; both passes go through here so that they read records alike.
// With `copyData`, a data record's bytes go to `out` if they fit in `space`;
// otherwise (NoRoom) the record is left for the caller to put back.
template <bool copyData>
inline Status ReadRecord (const char*& cursor, TextHexImage::RecordFields& f, uint8_t* out, uint32_t space)
{
    // The start code is optional: with LF line ends the previous line end has
    // already skipped it.
    if (*cursor == ':')
        ++cursor;

    uint8_t offsetHigh, offsetLow;
    if (! ReadByte (cursor, f.byteCount) || ! ReadByte (cursor, offsetHigh)
        || ! ReadByte (cursor, offsetLow) || ! ReadByte (cursor, f.recordType))
        return Status::InputEnded;
    f.recordAddress = uint16_t (offsetHigh << 8 | offsetLow);
    f.runningSum = uint8_t (f.byteCount + offsetHigh + offsetLow + f.recordType);

    if (HexRecord::IsRefused (f.recordType, f.byteCount))
        return Status::Refused;

    if (f.recordType == HexRecord::data)
    {
        if (copyData && f.byteCount > space)
            return Status::NoRoom;
        uint8_t sum = f.runningSum;
        for (f.dataIndex = 0; f.dataIndex < f.byteCount; ++f.dataIndex)
        {
            if (! ReadByte (cursor, f.lastDataByte))
                return Status::InputEnded;
            sum = uint8_t (sum + f.lastDataByte);
            if (copyData)
                out[f.dataIndex] = f.lastDataByte;
        }
        f.runningSum = sum;
    }
    else if (f.recordType == HexRecord::extendedLinearAddress)
    {
        uint8_t high, low;
        if (! ReadByte (cursor, high) || ! ReadByte (cursor, low))
            return Status::InputEnded;
        f.upperAddress = uint16_t (high << 8 | low);
        f.runningSum = uint8_t (f.runningSum + high + low);
    }

    if (! ReadByte (cursor, f.checksumByte))
        return Status::InputEnded;
    f.runningSum = uint8_t (f.runningSum + f.checksumByte);
    if (f.runningSum != 0)
        return Status::BadChecksum;

    // Line end: exactly two characters (CR LF, or LF and the next start code),
    // but never the NUL.
    if (*cursor != '\0')
        ++cursor;
    if (*cursor != '\0')
        ++cursor;
    return Status::Accepted;
}
}

TextHexImage::TextHexImage (const char* hexText)
    : text (hexText), cursor (hexText)
{
    if (text != nullptr)
        Validate();
    else
        SetProblem (Problem::NoEndRecord, 0, HexRecord::data);
}

TextHexImage::TextHexImage (std::vector<char> ownedText)
{
    ownedText.push_back ('\0');
    auto kept = std::make_shared<const std::vector<char>> (std::move (ownedText));
    text = cursor = kept->data();
    owned = std::move (kept);
    Validate();
}

TextHexImage::TextHexImage (const TextHexImage& validated, bool)
    : HexImage(), owned (validated.owned), text (validated.text), cursor (validated.text)
{
    TakeVerdictOf (validated);
}

std::unique_ptr<HexImage> TextHexImage::NewReader() const
{
    return std::unique_ptr<HexImage> (new TextHexImage (*this, true));
}

void TextHexImage::Validate()
{
    // Working values of its own: the programming fields stay as a rewind leaves them.
    const char* p = text;
    RecordFields f;
    HexAddressOrder order;
    uint32_t count = 0;
    // Lines are counted only on a refusal, so that validation pays nothing.
    const auto lineAt = [this] (const char* at) {
        uint32_t line = 1;
        for (const char* c = text; c < at; ++c)
            line += *c == '\n';
        return line;
    };
    for (;;)
    {
        const char* recordStart = p;
        if (const Status status = ReadRecord<false> (p, f, nullptr, 0); status != Status::Accepted)
        {
            valid = false;
            cursor = text;
            // The text reader stops only at the NUL; the line is where it stopped.
            const uint32_t line = lineAt (p);
            SetProblem (status == Status::BadChecksum ? Problem::BadChecksum
                        : status == Status::Refused   ? Problem::UnsupportedRecord
                                                      : Problem::NoEndRecord,
                        line, f.recordType);
            return;
        }
        if (f.recordType == HexRecord::extendedLinearAddress)
            order.UpperAddress (uint32_t (f.upperAddress) << 16);
        else if (f.recordType == HexRecord::data)
            if (const auto verdict = order.Data (f.recordAddress, f.byteCount); verdict != HexAddressOrder::Verdict::InOrder)
            {
                valid = false;
                cursor = text;
                SetOrderProblem (order, verdict, lineAt (recordStart));
                return;
            }
        if (f.recordType == HexRecord::data)
            dataBytes += f.byteCount;
        ++count;
        if (f.recordType == HexRecord::endOfFile)
            break;
    }
    valid = true;
    totalRecords = count;
    Rewind();
}

uint32_t TextHexImage::ReadChunk (uint8_t* buffer, uint32_t capacity, uint32_t& startAddress)
{
    startAddress = 0;
    if (! valid)
        failed = true;
    if (HasFailed() || AtEnd())
        return 0;

    // Local copies let the compiler keep the working state in registers while
    // bytes are stored through `buffer`.
    RecordFields f = record;
    const char* p = cursor;
    uint32_t length = 0;
    bool startSet = false;

    for (;;)
    {
        const char* recordStart = p;
        const Status status = ReadRecord<true> (p, f, buffer + length, capacity - length);
        if (status == Status::NoRoom)
        {
            // Left whole for the next chunk, unless no chunk could ever hold it.
            p = recordStart;
            failed = length == 0;
            break;
        }
        if (status != Status::Accepted)
        {
            // The damaged record's bytes may sit in the buffer but are not counted.
            if (status == Status::BadChecksum)
                checksumError = true;
            else
                failed = true;
            break;
        }

        ++recordsConsumed;
        if (f.recordType == HexRecord::data)
        {
            if (! startSet)
                startAddress = (uint32_t (f.upperAddress) << 16) + f.recordAddress;
            startSet = true;
            length += f.byteCount;
        }
        else if (f.recordType == HexRecord::extendedLinearAddress && ! startSet)
        {
            startAddress = uint32_t (f.upperAddress) << 16;
            startSet = true;
        }

        if (f.recordType == HexRecord::endOfFile || length >= capacity)
            break;
    }

    record = f;
    cursor = p;
    return length;
}

bool TextHexImage::AtEnd() const
{
    return record.recordType == HexRecord::endOfFile && ! HasFailed();
}

void TextHexImage::Rewind()
{
    cursor = text;
    record = RecordFields {};
    ResetProgrammingState();
}
