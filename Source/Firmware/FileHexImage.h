#pragma once

#include "Firmware/HexImage.h"
#include "Firmware/HexRecord.h"

#include <cstdio>

// A HEX image read from a file with formatted input. Each numeric field is the
// direct target of an fscanf conversion, hence 32 bits wide.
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

    // Opens `path` in mode "r" and runs the validation pass. A file that cannot be
    // opened, or fails validation, leaves an invalid image without a stream.
    explicit FileHexImage (const char* path);
    ~FileHexImage() override;

    uint32_t ReadChunk (uint8_t* buffer, uint32_t capacity, uint32_t& startAddress) override;
    bool AtEnd() const override;
    void Rewind() override;

private:
    void Validate();
    void NoteProblem (HexRecord::Status status, uint32_t recordType);

    std::FILE* file = nullptr;   // owned; open only while the image is valid
    RecordFields record;         // programming pass only
};
