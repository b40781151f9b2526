#include "Firmware/HexImage.h"

#include "Firmware/FileHexImage.h"
#include "Firmware/TextHexImage.h"

std::unique_ptr<HexImage> HexImage::LoadText (const char* text)
{
    return std::make_unique<TextHexImage> (text);
}

std::unique_ptr<HexImage> HexImage::LoadFile (const char* path)
{
    return std::make_unique<FileHexImage> (path);
}

HexImage::~HexImage() = default;

double HexImage::Progress() const
{
    // An invalid image has no records to make progress through.
    if (totalRecords == 0)
        return 0.0;
    return double (recordsConsumed) / double (totalRecords);
}

void HexImage::ResetProgrammingState()
{
    recordsConsumed = 0;
    checksumError = false;
    failed = false;
}
