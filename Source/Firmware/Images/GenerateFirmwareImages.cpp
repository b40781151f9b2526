// Writes the six firmware images the program embeds, as Intel HEX text, into the
// folder named on the command line. The output is the same on every build and
// machine: the firmware bytes come from a fixed-seed generator.
//
// Each image: one type-04 record per 64 KiB block (0x0022 to 0x0043), each
// followed by 4,096 data records of 16 bytes, then the end-of-file record; LF
// line ends; upper-case digits.

#include "FirmwareImageFormat.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct ImageKind
{
    const char* name;
    uint16_t deviceId;
    FirmwareImageFormat::RevisionClass revisionClass;
};

constexpr ImageKind images[] = {
    { "firmwareA008",      0xA008, FirmwareImageFormat::RevisionClass::Any },
    { "firmwareA016",      0xA016, FirmwareImageFormat::RevisionClass::Any },
    { "firmwareA108Rev01", 0xA108, FirmwareImageFormat::RevisionClass::Rev0To1 },
    { "firmwareA108Rev2",  0xA108, FirmwareImageFormat::RevisionClass::Rev2 },
    { "firmwareA116Rev01", 0xA116, FirmwareImageFormat::RevisionClass::Rev0To1 },
    { "firmwareA116Rev2",  0xA116, FirmwareImageFormat::RevisionClass::Rev2 },
};

constexpr uint32_t carriedVersion = 0x02000103;
constexpr size_t recordBytes = 16;

// xorshift32: small, fixed, and the same everywhere.
uint32_t NextRandom (uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

bool HasFFByte (uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        if (((word >> (8 * i)) & 0xFF) == 0xFF)
            return true;
    return false;
}

std::vector<uint8_t> MakeImageData (const ImageKind& kind, uint32_t index)
{
    using namespace FirmwareImageFormat;
    std::vector<uint8_t> data (imageSize, 0xFF);

    // A few hundred KiB of "firmware", a different amount per image; the rest of
    // the store is erased flash (FF).
    uint32_t state = 0x9E3779B9u ^ (uint32_t (kind.deviceId) << 8) ^ uint32_t (kind.revisionClass) ^ index;
    const size_t firmwareLength = 0x30000 + 0x1000 * index;
    for (size_t i = headerSize; i < firmwareLength; ++i)
        data[i] = uint8_t (NextRandom (state) >> 24);

    Header header;
    header.version = carriedVersion;
    header.deviceId = kind.deviceId;
    header.revisionClass = kind.revisionClass;
    header.length = imageSize;

    // The last four bytes must not be FF (it would look like erased flash).
    for (;; ++header.salt)
    {
        WriteHeader (header, data.data());
        const uint32_t crc = uint32_t (crc32 (0L, data.data(), uInt (imageSize - crcSize)));
        if (! HasFFByte (crc))
        {
            StoreCrc (data.data(), data.size(), crc);
            return data;
        }
    }
}

const char hexDigits[] = "0123456789ABCDEF";

void AppendByte (std::string& out, uint8_t byte)
{
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

// One record with its checksum and an LF.
void AppendRecord (std::string& out, uint8_t type, uint16_t offset, const uint8_t* payload, size_t length)
{
    uint8_t sum = uint8_t (length) + uint8_t (offset >> 8) + uint8_t (offset) + type;
    out += ':';
    AppendByte (out, uint8_t (length));
    AppendByte (out, uint8_t (offset >> 8));
    AppendByte (out, uint8_t (offset));
    AppendByte (out, type);
    for (size_t i = 0; i < length; ++i)
    {
        AppendByte (out, payload[i]);
        sum += payload[i];
    }
    AppendByte (out, uint8_t (-sum));
    out += '\n';
}

std::string ToIntelHex (const std::vector<uint8_t>& data)
{
    std::string out;
    out.reserve (6128172);
    for (uint32_t block = 0; block < FirmwareImageFormat::blockCount; ++block)
    {
        const uint16_t upper = uint16_t ((FirmwareImageFormat::baseAddress >> 16) + block);
        const uint8_t upperBytes[2] = { uint8_t (upper >> 8), uint8_t (upper) };
        AppendRecord (out, 0x04, 0, upperBytes, 2);
        for (uint32_t offset = 0; offset < 0x10000; offset += recordBytes)
            AppendRecord (out, 0x00, uint16_t (offset), data.data() + block * 0x10000 + offset, recordBytes);
    }
    AppendRecord (out, 0x01, 0, nullptr, 0);
    return out;
}

bool WriteIfChanged (const std::string& path, const std::string& text)
{
    // Rewriting identical output would only make the assembler run again.
    if (FILE* existing = std::fopen (path.c_str(), "rb"))
    {
        std::string old (text.size() + 1, '\0');
        const size_t read = std::fread (old.data(), 1, old.size(), existing);
        std::fclose (existing);
        if (read == text.size() && old.compare (0, read, text) == 0)
            return true;
    }
    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite (text.data(), 1, text.size(), file) == text.size();
    return std::fclose (file) == 0 && written;
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    for (uint32_t i = 0; i < std::size (images); ++i)
    {
        const std::string path = std::string (argv[1]) + "/" + images[i].name + ".hex";
        if (! WriteIfChanged (path, ToIntelHex (MakeImageData (images[i], i))))
        {
            std::perror (path.c_str());
            return 1;
        }
    }
    return 0;
}
