#include "Firmware/FileHexImage.h"

#include "Firmware/HexRecord.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using HexRecord::Status;

// Reads one record; both passes go through here so that they read records alike.
// Every conversion that does not succeed (end of stream, a character that is not
// a digit) ends the input, so a stream that gives no data is never looped on.
// With `copyData`, a data record's bytes go to `out` if they fit in `space`;
// otherwise (NoRoom) the caller puts the record back.
template <bool copyData>
Status ReadRecord (std::FILE* file, FileHexImage::RecordFields& f, uint8_t* out, uint32_t space)
{
    char startCode;   // not checked; normally ':'
    if (std::fscanf (file, "%1c", &startCode) != 1
        || std::fscanf (file, "%2X", &f.byteCount) != 1
        || std::fscanf (file, "%4X", &f.recordAddress) != 1
        || std::fscanf (file, "%2X", &f.recordType) != 1)
        return Status::InputEnded;
    f.runningSum = uint8_t (f.byteCount + (f.recordAddress >> 8) + f.recordAddress + f.recordType);

    if (HexRecord::IsRefused (f.recordType, f.byteCount))
        return Status::Refused;

    if (f.recordType == HexRecord::data)
    {
        if (copyData && f.byteCount > space)
            return Status::NoRoom;
        for (f.dataIndex = 0; f.dataIndex < f.byteCount; ++f.dataIndex)
        {
            if (std::fscanf (file, "%2X", &f.lastDataByte) != 1)
                return Status::InputEnded;
            f.runningSum = uint8_t (f.runningSum + f.lastDataByte);
            if (copyData)
                out[f.dataIndex] = uint8_t (f.lastDataByte);
        }
    }
    else if (f.recordType == HexRecord::extendedLinearAddress)
    {
        if (std::fscanf (file, "%4X", &f.upperAddress) != 1)
            return Status::InputEnded;
        f.runningSum = uint8_t (f.runningSum + (f.upperAddress >> 8) + f.upperAddress);
        f.upperAddress <<= 16;
    }

    if (std::fscanf (file, "%2x", &f.checksumByte) != 1)
        return Status::InputEnded;
    f.runningSum = uint8_t (f.runningSum + f.checksumByte);
    if (f.runningSum != 0)
        return Status::BadChecksum;

    // Line end: one conversion skips its white space and stops at the next ':'.
    // Its result does not matter: input ending here shows at the next record.
    unsigned int lineEnd;
    [[maybe_unused]] const int ignored = std::fscanf (file, "%2X", &lineEnd);
    return Status::Accepted;
}
}

namespace
{
// Reads the whole of `disk` into `contents`; false when it cannot be read or
// is larger than any firmware file.
bool ReadWhole (std::FILE* disk, std::vector<char>& contents, bool& tooLarge)
{
    char block[65536];
    for (;;)
    {
        const size_t got = std::fread (block, 1, sizeof block, disk);
        if (contents.size() + got > FileHexImage::maxFileBytes)
        {
            tooLarge = true;
            return false;
        }
        contents.insert (contents.end(), block, block + got);
        if (got < sizeof block)
            return std::ferror (disk) == 0;
    }
}

// Opens a regular file for reading. Anything else (a FIFO, a device, a
// folder) is refused at once: opening or reading it could block for ever.
std::FILE* OpenRegularFile (const char* path, bool& notRegular)
{
    notRegular = false;
    if (path == nullptr || *path == '\0')
        return nullptr;
    // Non-blocking, so that even the open of a FIFO with no writer returns.
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        notRegular = true;
        ::close (fd);
        return nullptr;
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* disk = ::fdopen (fd, "r");
    if (disk == nullptr)
        ::close (fd);
    return disk;
}
}

FileHexImage::FileHexImage (const char* path)
{
    bool notRegular = false;
    std::FILE* disk = OpenRegularFile (path, notRegular);
    if (disk == nullptr)
    {
        systemError = notRegular ? 0 : errno;
        SetProblem (notRegular ? Problem::NotAFile : Problem::CannotOpen, 0, HexRecord::data);
        return;
    }

    // The file is read once, and both passes read this copy: what is
    // programmed is what was validated, whatever happens to the file on disk
    // meanwhile.
    bool tooLarge = false;
    const bool read = ReadWhole (disk, *contents, tooLarge);
    const int readError = read ? 0 : errno;
    std::fclose (disk);
    if (read && ! contents->empty())
        file = fmemopen (contents->data(), contents->size(), "r");
    if (file != nullptr)
    {
        Validate();
        return;
    }

    systemError = tooLarge ? 0 : readError;
    SetProblem (tooLarge ? Problem::TooLarge : read ? Problem::NoEndRecord : Problem::CannotOpen, 0, HexRecord::data);
    Forget();
}

FileHexImage::~FileHexImage()
{
    if (file != nullptr)
        std::fclose (file);
}

void FileHexImage::Forget()
{
    if (file != nullptr)
        std::fclose (file);
    file = nullptr;
    contents = std::make_shared<std::vector<char>>();
}

FileHexImage::FileHexImage (const FileHexImage& validated, bool) : HexImage(), contents (validated.contents)
{
    TakeVerdictOf (validated);
    // Its own stream over the same bytes, read only.
    if (validated.file != nullptr && ! contents->empty())
        file = fmemopen (contents->data(), contents->size(), "r");
    if (file == nullptr && valid)
    {
        valid = false;
        failed = true;
    }
}

std::unique_ptr<HexImage> FileHexImage::NewReader() const
{
    return std::unique_ptr<HexImage> (new FileHexImage (*this, true));
}

void FileHexImage::Validate()
{
    // Working values of its own: the programming fields stay as a rewind leaves them.
    RecordFields f;
    HexAddressOrder order;
    uint32_t count = 0;
    for (;;)
    {
        const long recordStart = std::ftell (file);
        if (const Status status = ReadRecord<false> (file, f, nullptr, 0); status != Status::Accepted)
        {
            valid = false;
            NoteProblem (status, f.recordType);
            Forget();
            return;
        }
        if (f.recordType == HexRecord::extendedLinearAddress)
            order.UpperAddress (f.upperAddress);
        else if (f.recordType == HexRecord::data)
            if (const auto verdict = order.Data (f.recordAddress, f.byteCount); verdict != HexAddressOrder::Verdict::InOrder)
            {
                valid = false;
                SetOrderProblem (order, verdict, LineAt (recordStart));
                Forget();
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

// The stream stopped inside the record it could not take (a conversion that
// fails puts its character back), so the record's line is the one the stream
// is on. Lines are counted only here, once, so that validation pays nothing.
void FileHexImage::NoteProblem (HexRecord::Status status, uint32_t recordType)
{
    if (status == Status::InputEnded && std::ferror (file))
    {
        // Opened, but not readable as a file (a folder, a device that fails).
        SetProblem (Problem::CannotOpen, 0, recordType);
        return;
    }
    if (status == Status::InputEnded && std::feof (file))
    {
        SetProblem (Problem::NoEndRecord, 0, recordType);
        return;
    }

    const uint32_t line = LineAt (std::ftell (file));
    SetProblem (status == Status::BadChecksum ? Problem::BadChecksum
                : status == Status::Refused   ? Problem::UnsupportedRecord
                                              : Problem::UnreadableRecord,
                line, recordType);
}

uint32_t FileHexImage::LineAt (long offset)
{
    uint32_t line = 1;
    std::rewind (file);
    for (long at = 0; at < offset; ++at)
    {
        const int c = std::fgetc (file);
        if (c == EOF)
            break;
        line += c == '\n';
    }
    return line;
}

uint32_t FileHexImage::ReadChunk (uint8_t* buffer, uint32_t capacity, uint32_t& startAddress)
{
    startAddress = 0;
    if (file == nullptr)
        failed = true;
    if (HasFailed() || AtEnd())
        return 0;

    uint32_t length = 0;
    bool startSet = false;

    for (;;)
    {
        const long recordStart = std::ftell (file);
        const Status status = ReadRecord<true> (file, record, buffer + length, capacity - length);
        if (status == Status::NoRoom)
        {
            // Left whole for the next chunk, unless no chunk could ever hold it
            // or the stream cannot go back to its start.
            failed = length == 0 || recordStart < 0 || std::fseek (file, recordStart, SEEK_SET) != 0;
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
        if (record.recordType == HexRecord::data)
        {
            if (! startSet)
                startAddress = record.upperAddress + record.recordAddress;
            startSet = true;
            length += record.byteCount;
        }
        else if (record.recordType == HexRecord::extendedLinearAddress && ! startSet)
        {
            startAddress = record.upperAddress;
            startSet = true;
        }

        if (record.recordType == HexRecord::endOfFile || length >= capacity)
            break;
    }
    return length;
}

bool FileHexImage::AtEnd() const
{
    return record.recordType == HexRecord::endOfFile && ! HasFailed();
}

void FileHexImage::Rewind()
{
    if (file != nullptr)
        std::fseek (file, 0, SEEK_SET);
    record = RecordFields {};
    ResetProgrammingState();
}
