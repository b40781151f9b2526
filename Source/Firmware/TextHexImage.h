#pragma once

#include "Firmware/HexImage.h"

#include <memory>
#include <vector>

// A HEX image read from NUL-terminated text in memory through a character
// cursor. Nothing is ever read past the terminating NUL.
class TextHexImage final : public HexImage
{
public:
    // Working state of the record being read.
    struct RecordFields
    {
        uint8_t runningSum = 0;
        uint8_t checksumByte = 0;
        uint8_t byteCount = 0;
        uint16_t recordAddress = 0;
        uint16_t upperAddress = 0;    // upper 16 address bits from the last type-04 record
        uint8_t recordType = 0;
        uint32_t dataIndex = 0;       // data bytes of the current record copied so far
        uint8_t lastDataByte = 0;
    };

    // Runs the validation pass; a null text gives an invalid image.
    explicit TextHexImage (const char* text);
    // The same over text it keeps (a package's image, read in memory).
    explicit TextHexImage (std::vector<char> ownedText);

    uint32_t ReadChunk (uint8_t* buffer, uint32_t capacity, uint32_t& startAddress) override;
    bool AtEnd() const override;
    void Rewind() override;
    std::unique_ptr<HexImage> NewReader() const override;

private:
    TextHexImage (const TextHexImage& validated, bool);
    void Validate();

    // The text, NUL-terminated, when the image keeps it; shared by its readers.
    std::shared_ptr<const std::vector<char>> owned;
    const char* text;     // first character; not owned unless in `owned`
    const char* cursor;   // next unread character
    RecordFields record;  // programming pass only
};
