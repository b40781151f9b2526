/*
 * Holds what the text and file readers of HEX images have in common: the functions that create
 * them, the verdict of validation, the state of the programming pass and the wording of problems.
 * A reader's validation records its verdict through SetProblem or SetOrderProblem, and
 * DescribeProblem later turns it into text. The verdict outlives a rewind, while the programming
 * state starts afresh with each one.
 */
#include "Firmware/HexImage.h"

#include "Firmware/FileHexImage.h"
#include "Firmware/HexRecord.h"
#include "Firmware/TextHexImage.h"

#include <cstdio>
#include <cstring>

std::unique_ptr<HexImage> HexImage::LoadText (const char* text)
{
    return std::make_unique<TextHexImage> (text);
}

std::unique_ptr<HexImage> HexImage::LoadFile (const char* path)
{
    // A file that cannot be read still gives an object, an invalid one whose problem says why.
    return std::make_unique<FileHexImage> (path);
}

std::unique_ptr<HexImage> HexImage::LoadBytes (std::vector<char> bytes)
{
    // The text reader: the bytes are in memory already, and it reads them
    // far faster than formatted input.
    return std::make_unique<TextHexImage> (std::move (bytes));
}

HexImage::~HexImage() = default;

void HexImage::TakeVerdictOf (const HexImage& other)
{
    // Lets a second reader over the same bytes skip validation. The progress count and the two
    // failure flags are left out, because they belong to each reader's own pass.
    valid = other.valid;
    totalRecords = other.totalRecords;
    dataBytes = other.dataBytes;
    problem = other.problem;
    problemLine = other.problemLine;
    problemAddress = other.problemAddress;
    dueAddress = other.dueAddress;
    systemError = other.systemError;
}

double HexImage::Progress() const
{
    // An invalid image has no records to make progress through.
    if (totalRecords == 0)
        return 0.0;
    // Records of every type count, the end record included, so 3 of 4 consumed gives 0.75 and 1.0
    // is reached only with the end record.
    return double (recordsConsumed) / double (totalRecords);
}

void HexImage::ResetProgrammingState()
{
    // Only the pass is reset; the verdict and the totals stay, so an image can be read again
    // without validating it again.
    recordsConsumed = 0;
    checksumError = false;
    failed = false;
}

void HexImage::SetProblem (Problem found, uint32_t line, uint32_t recordType)
{
    // A bad checksum on a record whose type is none of these three, such as 05, is reported as an
    // unsupported record instead.
    const bool known = recordType == HexRecord::data || recordType == HexRecord::endOfFile
                    || recordType == HexRecord::extendedLinearAddress;
    problem = found == Problem::BadChecksum && ! known ? Problem::UnsupportedRecord : found;
    problemLine = problem == Problem::CannotOpen || problem == Problem::NoEndRecord ? 0 : line;
}

void HexImage::SetOrderProblem (const HexAddressOrder& order, HexAddressOrder::Verdict verdict, uint32_t line)
{
    using Verdict = HexAddressOrder::Verdict;
    // The last branch takes whatever verdict is left, so this must be called only with one that is
    // not InOrder.
    problem = verdict == Verdict::NoUpperAddress ? Problem::NoUpperAddress
            : verdict == Verdict::WrongStart     ? Problem::MisplacedData
                                                 : Problem::OutOfOrder;
    problemLine = line;
    // Without an upper address no address was worked out and this is still 0; DescribeProblem
    // prints no address for that case.
    problemAddress = order.FoundAddress();
    dueAddress = order.DueAddress();
}

namespace
{
std::string AddressText (uint32_t address)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%08X", unsigned (address));
    return text;
}
}

std::string HexImage::DescribeProblem() const
{
    const std::string onLine = " on line " + std::to_string (problemLine);
    switch (problem)
    {
        case Problem::None: return {};
        case Problem::CannotOpen:
            // An error number of 0 means the system gave no reason, so none is added.
            return systemError != 0 ? "cannot open (" + std::string (std::strerror (systemError)) + ")" : "cannot open";
        case Problem::BadChecksum: return "bad checksum" + onLine;
        case Problem::NoEndRecord: return "no end-of-file record";
        case Problem::UnsupportedRecord: return "unsupported record" + onLine;
        case Problem::UnreadableRecord: return "unreadable record" + onLine;
        case Problem::TooLarge: return "too large for a firmware file";
        case Problem::NotAFile: return "not a regular file";
        case Problem::NoUpperAddress: return "data before any extended-address record" + onLine;
        case Problem::MisplacedData:
            return "data" + onLine + " at " + AddressText (problemAddress) + ", not where firmware starts ("
                 + AddressText (dueAddress) + ")";
        // For example, 16 bytes at 0x00220000 followed by a record at 0x00220020 are reported as
        // found at 0x00220020 where 0x00220010 is due.
        case Problem::OutOfOrder:
            return "data out of address order" + onLine + ": at " + AddressText (problemAddress) + " where "
                 + AddressText (dueAddress) + " is due";
    }
    return {};
}
