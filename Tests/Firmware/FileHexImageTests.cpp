// What only the file reader does: files that cannot be read, the digits of
// formatted input, and reading the file once, so that a change on disk
// afterwards changes nothing.

#include "HexTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HexTest;

namespace
{
const std::string validHex = ":020000040022D8\n" + Record (0x00, 0x0000, Sequence (0, 16)) + ":00000001FF\n";

// A path that is not a readable regular file gives an invalid image at once:
// a FIFO with no writer is never waited on (opening it would block).
TEST (FileHexImage, UnreadablePathsGiveInvalidImages)
{
    const std::string fifo = ::testing::TempDir() + "vrx-fifo-" + std::to_string (::getpid()) + ".hex";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const struct
    {
        std::string path;
        const char* problem;
    } cases[] = { { ::testing::TempDir() + "vrx-no-such-file.hex", "cannot open (No such file or directory)" },
                  { ::testing::TempDir(), "not a regular file" },
                  { fifo, "not a regular file" },
                  { "/dev/zero", "not a regular file" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto loaded = HexImage::LoadFile (c.path.c_str());
        EXPECT_FALSE (loaded->IsValid());
        EXPECT_EQ (loaded->DescribeProblem(), c.problem);
        EXPECT_EQ (ReadChunkChecked (*loaded, 16).data.size(), 0u);
        EXPECT_TRUE (loaded->HasFailed());
    }
    ::unlink (fifo.c_str());
}

TEST (FileHexImage, NonHexCharacterEndsTheInput)
{
    // The text reader accepts this record (see its tests); a conversion stops at 'G'.
    HexSource source (Reader::File);
    const auto loaded = source.Load (":020000040022D8\r\n:010000000GF8\r\n:00000001FF\r\n");
    EXPECT_FALSE (loaded->IsValid());
    EXPECT_EQ (loaded->DescribeProblem(), "unreadable record on line 2");
}

// A file rewritten, cut or removed after it was checked: the image programmed
// is still the one that was validated, never a splice or a truncated copy.
TEST (FileHexImage, AFileChangedOnDiskIsProgrammedAsItWasValidated)
{
    const std::string longer = ":020000040022D8\n" + Record (0x00, 0x0000, Sequence (0x40, 16))
                             + Record (0x00, 0x0010, Sequence (0x80, 16)) + ":00000001FF\n";
    const std::string sameLayout = ":020000040022D8\n" + Record (0x00, 0x0000, Sequence (0x40, 16)) + ":00000001FF\n";
    struct Case
    {
        const char* name;
        std::string onDisk;   // empty: the file is removed
    };
    const Case cases[] = {
        { "RewrittenWithMoreRecords", longer },
        { "RewrittenWithTheSameLayout", sameLayout },
        { "Cut", validHex.substr (0, 30) },
        { "Removed", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        HexSource source (Reader::File);
        const auto loaded = source.Load (validHex);
        ASSERT_TRUE (loaded->IsValid());
        ReadChunkChecked (*loaded, 4);
        if (c.onDisk.empty())
            std::remove (source.Path().c_str());
        else
            source.Change (c.onDisk);

        loaded->Rewind();
        const auto chunks = ReadAllChunks (*loaded, 4096);
        EXPECT_EQ (chunks, (std::vector<Chunk> { { Sequence (0, 16), 0x00220000 } }));
        EXPECT_TRUE (loaded->AtEnd());
        EXPECT_EQ (loaded->Progress(), 1.0);
    }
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

// The file is closed as soon as it has been read, valid or not.
TEST (FileHexImage, TheFileIsClosedOnceRead)
{
    HexSource source (Reader::File);
    const size_t before = OpenDescriptors();

    auto invalid = source.Load (validHex.substr (0, 30));
    EXPECT_EQ (OpenDescriptors(), before);

    auto valid = source.Load (validHex);
    EXPECT_EQ (OpenDescriptors(), before);
    EXPECT_TRUE (valid->IsValid());
}
#endif
}
