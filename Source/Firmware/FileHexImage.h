#pragma once

#include "Firmware/HexImage.h"
#include "Firmware/HexRecord.h"

#include <cstdio>
#include <memory>
#include <vector>

// A HEX image read from a file with formatted input. Each numeric field is the
// direct target of an fscanf conversion, hence 32 bits wide. The file is read
// into memory once, when the image is made; both passes read that copy
// through a memory stream, so a file changed on disk afterwards changes
// nothing.
class FileHexImage final : public HexImage
{
public:
    // Working state of the record being read.
    struct RecordFields
    {
        uint8_t runningSum = 0;
        uint32_t checksumByte = 0;    // only the low 8 bits count
        uint32_t byteCount = 0;
        uint32_t recordAddress = 0;
        uint32_t upperAddress = 0;    // from the last type-04 record, already shifted left by 16
        uint32_t recordType = 0;
        uint32_t dataIndex = 0;       // data bytes of the current record copied so far
        uint32_t lastDataByte = 0;
    };

    // Firmware files are a few MB; anything larger than this is not one.
    static constexpr size_t maxFileBytes = size_t (64) << 20;

    // Opens `path` in mode "r", reads it whole and runs the validation pass. A
    // file that cannot be read, or fails validation, leaves an invalid image
    // without a stream.
    explicit FileHexImage (const char* path);
    ~FileHexImage() override;

    uint32_t ReadChunk (uint8_t* buffer, uint32_t capacity, uint32_t& startAddress) override;
    bool AtEnd() const override;
    void Rewind() override;
    std::unique_ptr<HexImage> NewReader() const override;

private:
    FileHexImage (const FileHexImage& validated, bool);
    void Validate();
    void NoteProblem (HexRecord::Status status, uint32_t recordType);
    // The line (from 1) of a place in the stream; moves the stream.
    uint32_t LineAt (long offset);
    void Forget();

    // The file as it was read, shared by the image's readers.
    std::shared_ptr<std::vector<char>> contents = std::make_shared<std::vector<char>>();
    std::FILE* file = nullptr;   // owned, over `contents`; open only while the image is valid
    RecordFields record;         // programming pass only
};
