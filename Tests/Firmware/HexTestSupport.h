#pragma once

// Helpers for the HEX reader tests: record text, the two input sources, and a
// chunk reader that checks nothing is written past the capacity.

#include "Firmware/HexImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace HexTest
{
using Bytes = std::vector<uint8_t>;

// One upper-case record with a correct checksum.
inline std::string Record (uint8_t type, uint16_t offset, const Bytes& payload, const char* lineEnd = "\n")
{
    Bytes fields { uint8_t (payload.size()), uint8_t (offset >> 8), uint8_t (offset), type };
    fields.insert (fields.end(), payload.begin(), payload.end());
    uint8_t sum = 0;
    for (auto byte : fields)
        sum = uint8_t (sum + byte);
    fields.push_back (uint8_t (-sum));

    std::string text = ":";
    char digits[3];
    for (auto byte : fields)
    {
        std::snprintf (digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text + lineEnd;
}

inline Bytes Sequence (uint8_t first, size_t count)
{
    Bytes bytes (count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t (first + i);
    return bytes;
}

enum class Reader
{
    Text,
    File
};

inline std::ostream& operator<< (std::ostream& out, Reader reader)
{
    return out << (reader == Reader::Text ? "Text" : "File");
}

// Feeds HEX text to one reader: as a NUL-terminated copy of exactly its size (so
// that a read past the NUL shows under AddressSanitizer), or as a temporary file.
class HexSource final
{
public:
    explicit HexSource (Reader r) : reader (r) {}

    ~HexSource()
    {
        if (! path.empty())
            std::remove (path.c_str());
    }

    HexSource (const HexSource&) = delete;
    HexSource& operator= (const HexSource&) = delete;

    std::unique_ptr<HexImage> Load (const std::string& hex)
    {
        if (reader == Reader::Text)
        {
            textSize = hex.size() + 1;
            text = std::make_unique<char[]> (textSize);
            std::memcpy (text.get(), hex.c_str(), textSize);
            return HexImage::LoadText (text.get());
        }
        if (path.empty())
            path = MakeTempPath();
        WriteFile (hex);
        return HexImage::LoadFile (path.c_str());
    }

    // Replaces the input under a loaded image, as a file edited after it was
    // validated. A text can only stay the same length or get shorter.
    void Change (const std::string& hex)
    {
        if (reader == Reader::Text)
        {
            ASSERT_LT (hex.size(), textSize);
            std::memcpy (text.get(), hex.c_str(), hex.size() + 1);
            return;
        }
        WriteFile (hex);
    }

    const std::string& Path() const { return path; }

private:
    static std::string MakeTempPath()
    {
        std::string pattern = ::testing::TempDir() + "vrx-hex-XXXXXX";
        const int fd = mkstemp (pattern.data());
        EXPECT_GE (fd, 0) << "cannot create a temporary file";
        if (fd >= 0)
            close (fd);
        return pattern;
    }

    void WriteFile (const std::string& hex)
    {
        std::FILE* out = std::fopen (path.c_str(), "wb");
        ASSERT_NE (out, nullptr);
        EXPECT_EQ (std::fwrite (hex.data(), 1, hex.size(), out), hex.size());
        std::fclose (out);
    }

    Reader reader;
    std::unique_ptr<char[]> text;
    size_t textSize = 0;
    std::string path;
};

struct Chunk
{
    Bytes data;
    uint32_t startAddress = 0;

    bool operator== (const Chunk& other) const
    {
        return data == other.data && startAddress == other.startAddress;
    }
};

inline std::ostream& operator<< (std::ostream& out, const Chunk& chunk)
{
    return out << "{" << chunk.data.size() << " bytes at 0x" << std::hex << chunk.startAddress << std::dec << "}";
}

// One ReadChunk into a buffer with guard bytes behind the capacity, which must
// come back untouched.
inline Chunk ReadChunkChecked (HexImage& image, uint32_t capacity)
{
    constexpr uint8_t guard = 0xA5;
    constexpr size_t guardSize = 64;
    Bytes buffer (capacity + guardSize, guard);
    Chunk chunk;
    chunk.startAddress = 0xDEADBEEF;
    const uint32_t length = image.ReadChunk (buffer.data(), capacity, chunk.startAddress);

    EXPECT_LE (length, capacity);
    for (size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != guard)
        {
            ADD_FAILURE() << "byte " << i << " written past a capacity of " << capacity;
            break;
        }
    chunk.data.assign (buffer.begin(), buffer.begin() + std::min (length, capacity));
    return chunk;
}

// Chunks of a whole programming pass, up to and including the one that reaches
// the end or fails. Bounded: a pass that neither ends nor fails is a fault.
inline std::vector<Chunk> ReadAllChunks (HexImage& image, uint32_t capacity, size_t maxChunks = 10000)
{
    std::vector<Chunk> chunks;
    while (! image.AtEnd() && ! image.HasFailed())
    {
        if (chunks.size() == maxChunks)
        {
            ADD_FAILURE() << "the programming pass does not end";
            break;
        }
        chunks.push_back (ReadChunkChecked (image, capacity));
    }
    return chunks;
}
}
