// What only the file reader does: files that cannot be read, the digits of
// formatted input, and holding a stream only while the image is valid.

#include "HexTestSupport.h"

#include <dirent.h>

using namespace HexTest;

namespace
{
const std::string validHex = ":020000040022D8\n" + Record (0x00, 0x0000, Sequence (0, 16)) + ":00000001FF\n";

TEST (FileHexImage, UnreadablePathsGiveInvalidImages)
{
    for (const std::string& path : { ::testing::TempDir() + "vrx-no-such-file.hex", ::testing::TempDir() })
    {
        SCOPED_TRACE (path);
        const auto loaded = HexImage::LoadFile (path.c_str());
        EXPECT_FALSE (loaded->IsValid());
        EXPECT_EQ (loaded->DescribeProblem(), "cannot open");
        EXPECT_EQ (ReadChunkChecked (*loaded, 16).data.size(), 0u);
        EXPECT_TRUE (loaded->HasFailed());
    }
}

TEST (FileHexImage, NonHexCharacterEndsTheInput)
{
    // The text reader accepts this record (see its tests); a conversion stops at 'G'.
    HexSource source (Reader::File);
    const auto loaded = source.Load (":020000040022D8\r\n:010000000GF8\r\n:00000001FF\r\n");
    EXPECT_FALSE (loaded->IsValid());
    EXPECT_EQ (loaded->DescribeProblem(), "unreadable record on line 2");
}

#ifdef __linux__
size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* dir = opendir ("/proc/self/fd"))
    {
        while (readdir (dir) != nullptr)
            ++count;
        closedir (dir);
    }
    return count;
}

TEST (FileHexImage, StreamStaysOpenOnlyWhileTheImageIsValid)
{
    HexSource source (Reader::File);
    const size_t before = OpenDescriptors();

    auto invalid = source.Load (validHex.substr (0, 30));
    EXPECT_EQ (OpenDescriptors(), before);

    auto valid = source.Load (validHex);
    EXPECT_EQ (OpenDescriptors(), before + 1);
    valid.reset();
    EXPECT_EQ (OpenDescriptors(), before);
}
#endif
}
