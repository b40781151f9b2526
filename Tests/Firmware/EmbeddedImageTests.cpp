// The six embedded images: their shape, and a whole programming pass through the
// 4096-byte transfer buffer.

#include "Firmware/EmbeddedImages.h"
#include "Firmware/HexImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
struct Embedded
{
    const char* name;
    const char* text;
};

// GoogleTest finds this function by its name and prints the image's name in messages in place of
// the raw bytes of the struct.
void PrintTo (const Embedded& image, std::ostream* out)
{
    *out << image.name;
}

class EmbeddedImageTest : public ::testing::TestWithParam<Embedded>
{
};

INSTANTIATE_TEST_SUITE_P (Images, EmbeddedImageTest,
                          ::testing::Values (Embedded { "firmwareA008", firmwareA008 },
                                             Embedded { "firmwareA016", firmwareA016 },
                                             Embedded { "firmwareA108Rev01", firmwareA108Rev01 },
                                             Embedded { "firmwareA108Rev2", firmwareA108Rev2 },
                                             Embedded { "firmwareA116Rev01", firmwareA116Rev01 },
                                             Embedded { "firmwareA116Rev2", firmwareA116Rev2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// 544 chunks of 4096 bytes are 2228224 bytes, the same as 34 times 65536.
constexpr uint32_t chunkCapacity = 4096;
constexpr uint32_t fullChunks = 544;   // 34 blocks of 64 KiB
constexpr uint32_t firstAddress = 0x00220000;

TEST_P (EmbeddedImageTest, TextHasTheExpectedShape)
{
    const std::string text = GetParam().text;
    // 139264 data lines of 44 characters, 34 address lines of 16 and the end line of 12 make
    // 6128172.
    EXPECT_EQ (text.size(), 6128172u);
    // An extended linear address record: 0022 is the upper half of the addresses that follow,
    // which gives firstAddress.
    EXPECT_EQ (text.compare (0, 16, ":020000040022D8\n"), 0);
    ASSERT_GE (text.size(), 12u);
    EXPECT_EQ (text.substr (text.size() - 12), ":00000001FF\n");
}

TEST_P (EmbeddedImageTest, ProgramsInFullChunksThenTheEndRecord)
{
    const auto image = HexImage::LoadText (GetParam().text);
    ASSERT_TRUE (image->IsValid());
    // 2228224 bytes at 16 a record are 139264 data records; 34 address records and the end record
    // make 139299.
    EXPECT_EQ (image->TotalRecords(), 139299u);

    std::vector<uint8_t> data;
    data.reserve (size_t (fullChunks) * chunkCapacity);
    std::vector<uint8_t> buffer (chunkCapacity);
    uint32_t startAddress = 0;

    for (uint32_t i = 0; i < fullChunks; ++i)
    {
        const uint32_t length = image->ReadChunk (buffer.data(), chunkCapacity, startAddress);
        ASSERT_EQ (length, chunkCapacity) << "chunk " << i;
        ASSERT_EQ (startAddress, firstAddress + chunkCapacity * i) << "chunk " << i;
        // Holds after the last chunk too, because the end record has not been read yet.
        ASSERT_FALSE (image->AtEnd()) << "chunk " << i;
        data.insert (data.end(), buffer.begin(), buffer.end());
    }

    // This read meets only the end record: it returns no data, and only now is the image at its
    // end.
    EXPECT_EQ (image->ReadChunk (buffer.data(), chunkCapacity, startAddress), 0u);
    EXPECT_TRUE (image->AtEnd());
    EXPECT_EQ (image->Progress(), 1.0);
    EXPECT_FALSE (image->HasFailed());

    // The last four bytes are a CRC-32 of all before them, little-endian.
    ASSERT_EQ (data.size(), 2228224u);
    const size_t crcAt = data.size() - 4;
    // The inner call with Z_NULL returns the starting value for the checksum.
    const uLong crc = crc32 (crc32 (0L, Z_NULL, 0), data.data(), uInt (crcAt));
    // Each byte is widened before the shift, so that the top one cannot run into the sign bit of
    // an int.
    const uint32_t stored = uint32_t (data[crcAt]) | uint32_t (data[crcAt + 1]) << 8
                          | uint32_t (data[crcAt + 2]) << 16 | uint32_t (data[crcAt + 3]) << 24;
    EXPECT_EQ (stored, uint32_t (crc));
}
}
