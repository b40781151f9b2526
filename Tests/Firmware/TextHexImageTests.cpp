// What only the text reader does: its own digit rule, the optional start code,
// and never reading past the text's NUL.

#include "HexTestSupport.h"

using namespace HexTest;

namespace
{
TEST (TextHexImage, NonHexCharacterCountsAsItsLowFourBits)
{
    // 'G' is 0x47: it counts as 7, and F8 is the checksum for a data byte of 07.
    HexSource source (Reader::Text);
    const auto loaded = source.Load (":020000040022D8\n:010000000GF8\n:00000001FF\n");
    ASSERT_TRUE (loaded->IsValid());
    EXPECT_EQ (ReadChunkChecked (*loaded, 16), (Chunk { { 0x07 }, 0x00220000 }));

    EXPECT_FALSE (source.Load (":020000040022D8\n:010000000GF7\n:00000001FF\n")->IsValid());
}

TEST (TextHexImage, StartCodeIsOptional)
{
    HexSource source (Reader::Text);
    const auto loaded = source.Load ("020000040022D8\r\n" + Record (0x00, 0x0000, Sequence (1, 4), "\r\n").substr (1)
                                     + "00000001FF\r\n");
    ASSERT_TRUE (loaded->IsValid());
    EXPECT_EQ (loaded->TotalRecords(), 3u);
    EXPECT_EQ (ReadChunkChecked (*loaded, 16), (Chunk { Sequence (1, 4), 0x00220000 }));
    EXPECT_TRUE (loaded->AtEnd());
}

TEST (TextHexImage, LineEndIsNeverSkippedPastTheText)
{
    // The two line-end characters would step over the NUL here.
    HexSource source (Reader::Text);
    EXPECT_TRUE (source.Load (":00000001FF\r")->IsValid());
    EXPECT_FALSE (source.Load (Record (0x00, 0x0000, Sequence (0, 4), "\r"))->IsValid());
}

TEST (TextHexImage, NullTextIsInvalid)
{
    const auto loaded = HexImage::LoadText (nullptr);
    EXPECT_FALSE (loaded->IsValid());
    EXPECT_EQ (ReadChunkChecked (*loaded, 16).data.size(), 0u);
    EXPECT_TRUE (loaded->HasFailed());
}
}
