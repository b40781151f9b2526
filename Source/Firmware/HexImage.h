#pragma once

#include "Firmware/HexAddressOrder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One Intel HEX firmware image, read either from NUL-terminated text in memory or
// from a file. Loading runs a validation pass over the whole image; ReadChunk then
// runs the programming pass, which re-reads the image from the start and copies
// the data bytes of consecutive data records into the caller's buffer. The image
// is never converted into a byte array.
//
// Records understood: 00 (data), 01 (end of file), 04 (extended linear address
// with byte count 02). Any other record is taken to have no payload and must
// still sum to zero; types 02, 03 and 05 with byte count 00, and type 04 with a
// byte count other than 02, are refused. The data records must also run, in
// file order, from where firmware starts upward without a gap (see
// HexAddressOrder): the unit never learns an address.
class HexImage
{
public:
    // Why the validation pass refused an image.
    enum class Problem : uint8_t
    {
        None,
        CannotOpen,          // the file could not be opened
        BadChecksum,         // a record does not sum to zero
        NoEndRecord,         // the input ends before the end-of-file record
        UnsupportedRecord,   // a record type this reader does not take
        UnreadableRecord,    // a record that is not hex digits where they belong
        TooLarge,            // the file is far larger than any firmware
        NotAFile,            // a FIFO, a device or a folder: not read at all
        NoUpperAddress,      // data before any extended-address record
        MisplacedData,       // the first data are not where firmware starts
        OutOfOrder           // data not where the data before them ended
    };

    // Validates `text` (NUL-terminated, not owned: it must outlive the image).
    static std::unique_ptr<HexImage> LoadText (const char* text);

    // Opens `path` with fopen and validates it; the stream stays open while the
    // image is valid and is closed at once when it is not.
    static std::unique_ptr<HexImage> LoadFile (const char* path);

    // Validates bytes read elsewhere (a package's image) with the text reader,
    // and keeps them.
    static std::unique_ptr<HexImage> LoadBytes (std::vector<char> bytes);

    virtual ~HexImage();

    HexImage (const HexImage&) = delete;
    HexImage& operator= (const HexImage&) = delete;

    // One step of the programming pass: consumes whole records, places their data
    // bytes in `buffer` and returns how many it placed (never more than
    // `capacity`). `startAddress` gets the address of the chunk's first data
    // record, or of its first type-04 record if that comes first, else 0.
    // A data record that does not fit in the space left starts the next chunk;
    // one larger than `capacity`, a bad checksum or input ending before the
    // end-of-file record puts the image in a failed state, in which ReadChunk
    // returns 0 until Rewind.
    virtual uint32_t ReadChunk (uint8_t* buffer, uint32_t capacity, uint32_t& startAddress) = 0;

    // True once the end-of-file record has been consumed without failure.
    virtual bool AtEnd() const = 0;

    // Back to the state right after validation, failed state cleared.
    virtual void Rewind() = 0;

    // Another reader of the same validated image, at its start: nothing is
    // read from disk or validated again, and each reader keeps its own place
    // (units updated side by side each read their image at their own pace).
    virtual std::unique_ptr<HexImage> NewReader() const = 0;

    // The data bytes of all its data records; 0 when not valid.
    uint64_t DataBytes() const { return valid ? dataBytes : 0; }

    // Share of the records consumed so far; 1.0 exactly when AtEnd.
    double Progress() const;

    bool IsValid() const { return valid; }

    // The validation pass's verdict on an invalid image, and the line (from 1)
    // of the record it stopped at; 0 where there is no line.
    Problem GetProblem() const { return problem; }
    uint32_t ProblemLine() const { return problemLine; }

    // "bad checksum on line 12", "no end-of-file record", "cannot open (No such
    // file or directory)",
    // "data out of address order on line 3: at 0x00220000 where 0x00220010
    // is due"...; empty for a valid image.
    std::string DescribeProblem() const;
    uint32_t TotalRecords() const { return totalRecords; }
    uint32_t RecordsConsumed() const { return recordsConsumed; }
    bool HasChecksumError() const { return checksumError; }

    // The programming pass stopped on an error (bad checksum, input ended early,
    // a record larger than the buffer, or the image is not valid).
    bool HasFailed() const { return checksumError || failed; }

protected:
    HexImage() = default;

    // Clears what every source resets on a rewind.
    void ResetProgrammingState();

    // Takes the validation pass's verdict of `other` (a reader of the same image).
    void TakeVerdictOf (const HexImage& other);

    // Records why validation failed. A record judged bad by its checksum
    // whose type the reader does not know is an unsupported record: its
    // payload was never read.
    void SetProblem (Problem found, uint32_t line, uint32_t recordType);

    // Records a data record the address order refused (see HexAddressOrder).
    void SetOrderProblem (const HexAddressOrder& order, HexAddressOrder::Verdict verdict, uint32_t line);

    bool valid = false;
    uint32_t recordsConsumed = 0;   // records read whole by the programming pass since the last rewind
    bool checksumError = false;
    uint32_t totalRecords = 0;      // end-of-file record included; 0 when not valid
    uint64_t dataBytes = 0;         // of the data records, counted by the validation pass
    bool failed = false;            // programming stopped for a reason other than a checksum
    Problem problem = Problem::None;
    uint32_t problemLine = 0;
    uint32_t problemAddress = 0;   // where out-of-order data were found
    uint32_t dueAddress = 0;       // and where they were due
    int systemError = 0;           // the errno of a file that could not be opened or read; 0 when none was given
};
