// Behaviour both HEX readers share: every case runs through the text reader and
// through the file reader.

#include "HexTestSupport.h"

#include <algorithm>
#include <cctype>

using namespace HexTest;

namespace
{
// The type 04 record carries 0022 as the upper half of the address, so a data record at offset
// 0x0010 lands at 0x00220010. Its bytes 02, 04 and 22 add up to 28, and the checksum D8 brings the
// sum to 0x100, which is zero in the low byte.
const std::string upper22 = ":020000040022D8\n";
const std::string endRecord = ":00000001FF\n";
// As text this record is 44 characters: a colon, eight header digits, 32 data digits, two checksum
// digits and the line end. The tests that cut or damage it count from that layout, with data
// digits starting at index 9.
const std::string data0 = Record (0x00, 0x0000, Sequence (0x00, 16));
const std::string data1 = Record (0x00, 0x0010, Sequence (0x10, 16));

// Four records: type 04, two data records of 16 bytes, end of file.
const std::string image = upper22 + data0 + data1 + endRecord;

// Records of 8, 16 and 8 bytes, to see where chunks break.
const std::string unevenImage = upper22 + Record (0x00, 0x0000, Sequence (0x00, 8))
                              + Record (0x00, 0x0008, Sequence (0x08, 16))
                              + Record (0x00, 0x0018, Sequence (0x18, 8)) + endRecord;

// Puts a carriage return before each line feed, so the input must have bare line feeds; text
// already converted would get a second one.
std::string WithCrLf (const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string ("\r\n") : std::string (1, c);
    return out;
}

std::string LowerCase (std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return char (std::tolower (c)); });
    return text;
}

// Drops the chunk boundaries and addresses, so a test can compare the delivered bytes alone,
// whatever capacity cut them up.
Bytes Concatenated (const std::vector<Chunk>& chunks)
{
    Bytes all;
    for (const auto& chunk : chunks)
        all.insert (all.end(), chunk.data.begin(), chunk.data.end());
    return all;
}

// GoogleTest builds a new fixture for each test and parameter, so a source is shared by the loads
// within one test but not between tests.
class HexImageTest : public ::testing::TestWithParam<Reader>
{
protected:
    HexSource source { GetParam() };
};

// The lambda supplies the name suffix, so a failure reads as
// Readers/HexImageTest.RewindReplaysTheSameChunks/File instead of ending in an index.
INSTANTIATE_TEST_SUITE_P (Readers, HexImageTest, ::testing::Values (Reader::Text, Reader::File),
                          [] (const auto& info) { return info.param == Reader::Text ? "Text" : "File"; });

//==============================================================================
struct ValidationCase
{
    const char* name;
    std::string hex;
    uint32_t totalRecords;   // 0: invalid
    // Stays empty for the valid cases, where DescribeProblem must return an empty text as well.
    const char* problem = "";
};

// Each row is loaded but never read from, so what is checked is the verdict and the untouched
// starting state of the reader.
TEST_P (HexImageTest, ValidationAcceptsOnlyWholeImagesWithCorrectChecksums)
{
    std::string badData = data0;
    // Index 20 is 11 digits into the data, the low digit of the sixth byte. Changing one digit for
    // a different one always changes the sum, and the record keeps its length, so only the
    // checksum can be at fault.
    badData[20] = badData[20] == '0' ? '1' : '0';

    // The count covers records of every accepted type up to and including the end record: 4 for
    // the plain image, 3 when one data record is left out. The type 06 record without payload is
    // counted too, while text after the end record is not.
    const ValidationCase cases[] = {
        { "LF line ends", image, 4 },
        { "CR LF line ends", WithCrLf (image), 4 },
        { "lower-case digits", LowerCase (image), 4 },
        { "lower-case digits, CR LF", LowerCase (WithCrLf (image)), 4 },
        { "no line end after the end record", upper22 + data0 + ":00000001FF", 3 },
        { "only an end record", endRecord, 1 },
        { "data record without data", upper22 + ":0000000000\n" + endRecord, 3 },
        { "other record type without payload", upper22 + ":00000006FA\n" + data0 + endRecord, 4 },
        { "text after the end record", image + ":zz\n", 4 },

        { "extended segment address record", ":020000021000EC\n" + data0 + endRecord, 0, "unsupported record on line 1" },
        { "bad data checksum", upper22 + badData + endRecord, 0, "bad checksum on line 2" },
        { "bad end record checksum", upper22 + data0 + ":00000001FE\n", 0, "bad checksum on line 3" },

        // Records that would sum to zero only because no payload is read.
        { "type 04, byte count 00", ":00000004FC\n" + data0 + endRecord, 0, "unsupported record on line 1" },
        { "type 04, byte count 01", ":01000004FB\n" + data0 + endRecord, 0, "unsupported record on line 1" },
        { "type 04, byte count 04", ":04000004F8\n" + data0 + endRecord, 0, "unsupported record on line 1" },
        { "type 02, byte count 00", upper22 + ":00000002FE\n" + data0 + endRecord, 0, "unsupported record on line 2" },
        { "type 03, byte count 00", WithCrLf (upper22 + ":00000003FD\n" + data0 + endRecord), 0, "unsupported record on line 2" },
        { "type 05, byte count 00", upper22 + data0 + ":00000005FB\n" + endRecord, 0, "unsupported record on line 3" },

        // Input ending before the end-of-file record.
        { "empty", "", 0, "no end-of-file record" },
        { "start code only", ":", 0, "no end-of-file record" },
        { "inside a record header", upper22 + ":100000", 0, "no end-of-file record" },
        { "inside type-04 payload", ":0200000400", 0, "no end-of-file record" },
        { "inside data", upper22 + data0.substr (0, 20), 0, "no end-of-file record" },
        { "before the checksum", upper22 + data0.substr (0, 41), 0, "no end-of-file record" },
        { "right after a record", upper22 + data0, 0, "no end-of-file record" },
        { "right after a record, CR LF", WithCrLf (upper22 + data0), 0, "no end-of-file record" },
        { "inside the end record", upper22 + data0 + ":000000", 0, "no end-of-file record" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto loaded = source.Load (c.hex);
        EXPECT_EQ (loaded->IsValid(), c.totalRecords != 0);
        EXPECT_EQ (loaded->TotalRecords(), c.totalRecords);
        // Validation goes through the records but leaves the reader at the start, with nothing
        // consumed. An invalid image has not failed yet either: HasFailed speaks of a programming
        // pass, and none has begun.
        EXPECT_EQ (loaded->RecordsConsumed(), 0u);
        EXPECT_FALSE (loaded->AtEnd());
        EXPECT_FALSE (loaded->HasFailed());
        EXPECT_EQ (loaded->DescribeProblem(), c.problem);
    }
}

TEST_P (HexImageTest, EveryPrefixWithoutTheWholeEndRecordIsInvalid)
{
    const std::string full = WithCrLf (image);
    // With CR LF the text is 120 characters long and this is 118, just past the last checksum
    // digit. Prefixes of 118, 119 and 120 characters are therefore valid and those up to 117 are
    // not, since the line end itself is not required.
    const size_t endChecksumEnd = full.rfind ("FF\r\n") + 2;
    for (size_t length = 0; length <= full.size(); ++length)
    {
        SCOPED_TRACE (length);
        EXPECT_EQ (source.Load (full.substr (0, length))->IsValid(), length >= endChecksumEnd);
    }
}

TEST_P (HexImageTest, InvalidImageIsNeverProgrammed)
{
    const auto loaded = source.Load (upper22 + data0);
    // The data record here is whole and its checksum correct, yet none of its bytes may come out,
    // because the end record is missing. The refused read is what sets HasFailed.
    const Chunk chunk = ReadChunkChecked (*loaded, 64);
    EXPECT_TRUE (chunk.data.empty());
    EXPECT_EQ (chunk.startAddress, 0u);
    EXPECT_TRUE (loaded->HasFailed());
    EXPECT_FALSE (loaded->AtEnd());
    EXPECT_EQ (loaded->Progress(), 0.0);
}

//==============================================================================
TEST_P (HexImageTest, LineEndsAndCaseDoNotChangeTheChunks)
{
    for (const auto& hex : { image, WithCrLf (image), LowerCase (image) })
    {
        SCOPED_TRACE (hex);
        const auto loaded = source.Load (hex);
        const auto chunks = ReadAllChunks (*loaded, 4096);
        // The two data records follow on from each other and fit, so they become one chunk, and
        // the end record is read in the same call. That is why no empty chunk comes after it.
        ASSERT_EQ (chunks.size(), 1u);
        EXPECT_EQ (chunks[0], (Chunk { Sequence (0x00, 32), 0x00220000 }));
        EXPECT_TRUE (loaded->AtEnd());
        EXPECT_EQ (loaded->RecordsConsumed(), 4u);
        EXPECT_EQ (loaded->Progress(), 1.0);

        // Past the end nothing more is read.
        EXPECT_EQ (ReadChunkChecked (*loaded, 4096), (Chunk { {}, 0 }));
        EXPECT_TRUE (loaded->AtEnd());
    }
}

// A chunk that is exactly full is returned before the end record is looked at. A caller must
// therefore go on until AtEnd and accept a last chunk with no data and start address 0.
TEST_P (HexImageTest, EndRecordAloneMakesTheLastChunkAfterAFullOne)
{
    const auto loaded = source.Load (image);

    EXPECT_EQ (ReadChunkChecked (*loaded, 16), (Chunk { Sequence (0x00, 16), 0x00220000 }));
    EXPECT_FALSE (loaded->AtEnd());
    // The type 04 record and the first data record are behind the reader, two of four. After the
    // second chunk all the data is out but the end record is not, so progress must still be below
    // 1.
    EXPECT_EQ (loaded->Progress(), 0.5);

    EXPECT_EQ (ReadChunkChecked (*loaded, 16), (Chunk { Sequence (0x10, 16), 0x00220010 }));
    EXPECT_FALSE (loaded->AtEnd());
    EXPECT_LT (loaded->Progress(), 1.0);

    EXPECT_EQ (ReadChunkChecked (*loaded, 16), (Chunk { {}, 0 }));
    EXPECT_TRUE (loaded->AtEnd());
    EXPECT_EQ (loaded->Progress(), 1.0);
    EXPECT_FALSE (loaded->HasFailed());
}

TEST_P (HexImageTest, ChunkStartingWithType04RecordStartsAtItsUpperAddress)
{
    // A whole 64 KiB block of 16-byte records, then the next block's first.
    std::string hex = upper22;
    // The offset is 32 bits wide because a 16-bit one would wrap to 0 after 0xFFF0 and the loop
    // would never end.
    for (uint32_t offset = 0; offset < 0x10000; offset += 16)
        hex += Record (0x00, uint16_t (offset), Sequence (0x00, 16));
    const auto loaded = source.Load (hex + ":020000040023D7\n" + Record (0x00, 0x0000, Sequence (0x40, 16)) + endRecord);
    const auto chunks = ReadAllChunks (*loaded, 16);
    // 0x10000 / 16 gives 4096 chunks for the first block, then one for the record at 0x00230000
    // and an empty one for the end record. Chunk 4096 begins by reading the type 04 record, so its
    // start address must be taken after that record has been applied.
    ASSERT_EQ (chunks.size(), 4098u);
    EXPECT_EQ (chunks[0].startAddress, 0x00220000u);
    EXPECT_EQ (chunks[4096], (Chunk { Sequence (0x40, 16), 0x00230000 }));
    EXPECT_EQ (chunks[4097], (Chunk { {}, 0 }));
}

// Records are never split. With capacity 20 the first 8 bytes stand alone, as 8 + 16 is 24; the 16
// stand alone too, as 16 + 8 is again 24; the last 8 follow. Capacity 24 takes the first two
// together.
TEST_P (HexImageTest, RecordThatDoesNotFitStartsTheNextChunk)
{
    struct Case
    {
        uint32_t capacity;
        std::vector<Chunk> chunks;   // data bytes follow on: only sizes and addresses vary
    };
    // Makes zero-filled data of the wanted size, so the chunks cannot be compared whole; the loop
    // below compares size and address.
    const auto sized = [] (size_t size, uint32_t start) { return Chunk { Bytes (size), start }; };
    const Case cases[] = {
        { 32, { sized (32, 0x00220000), sized (0, 0) } },
        { 24, { sized (24, 0x00220000), sized (8, 0x00220018) } },
        { 20, { sized (8, 0x00220000), sized (16, 0x00220008), sized (8, 0x00220018) } },
        { 16, { sized (8, 0x00220000), sized (16, 0x00220008), sized (8, 0x00220018) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.capacity);
        const auto loaded = source.Load (unevenImage);
        const auto chunks = ReadAllChunks (*loaded, c.capacity);
        ASSERT_EQ (chunks.size(), c.chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            EXPECT_EQ (chunks[i].data.size(), c.chunks[i].data.size()) << "chunk " << i;
            EXPECT_EQ (chunks[i].startAddress, c.chunks[i].startAddress) << "chunk " << i;
        }
        // Joining the chunks shows that no byte was lost, repeated or moved where a record was put
        // off to the next chunk.
        EXPECT_EQ (Concatenated (chunks), Sequence (0x00, 32));
        EXPECT_TRUE (loaded->AtEnd());
        EXPECT_FALSE (loaded->HasFailed());
    }
}

// The records hold 16 bytes, so 15 is the largest capacity that cannot take one. Such a record
// cannot be put off to a later chunk, so the pass has to fail instead of returning empty chunks
// for ever.
TEST_P (HexImageTest, RecordLongerThanTheCapacityFailsThePass)
{
    for (uint32_t capacity : { 0u, 8u, 15u })
    {
        SCOPED_TRACE (capacity);
        const auto loaded = source.Load (image);
        const auto chunks = ReadAllChunks (*loaded, capacity);
        EXPECT_TRUE (Concatenated (chunks).empty());
        EXPECT_TRUE (loaded->HasFailed());
        // A record that is too long sets HasFailed only, so a caller can tell it from damaged
        // data.
        EXPECT_FALSE (loaded->HasChecksumError());
        EXPECT_FALSE (loaded->AtEnd());

        // Failed: nothing more is read, even with room to spare.
        const uint32_t consumed = loaded->RecordsConsumed();
        EXPECT_EQ (ReadChunkChecked (*loaded, 4096).data.size(), 0u);
        EXPECT_EQ (loaded->RecordsConsumed(), consumed);

        // The failure belongs to the pass and not to the image: after a rewind the same image is
        // read whole with enough room.
        loaded->Rewind();
        EXPECT_FALSE (loaded->HasFailed());
        EXPECT_EQ (Concatenated (ReadAllChunks (*loaded, 4096)), Sequence (0x00, 32));
    }
}

TEST_P (HexImageTest, RewindReplaysTheSameChunks)
{
    const auto loaded = source.Load (unevenImage);
    const auto first = ReadAllChunks (*loaded, 20);
    ASSERT_TRUE (loaded->AtEnd());

    loaded->Rewind();
    EXPECT_FALSE (loaded->AtEnd());
    EXPECT_EQ (loaded->RecordsConsumed(), 0u);
    EXPECT_EQ (loaded->Progress(), 0.0);
    EXPECT_EQ (ReadAllChunks (*loaded, 20), first);

    // A rewind part-way through starts over too.
    loaded->Rewind();
    ReadChunkChecked (*loaded, 20);
    loaded->Rewind();
    EXPECT_EQ (ReadAllChunks (*loaded, 20), first);
    // Rewinding resets the place but keeps the results of validation: the type 04 record, three
    // data records and the end record still make 5.
    EXPECT_EQ (loaded->TotalRecords(), 5u);
    EXPECT_TRUE (loaded->IsValid());
}

// Units updated side by side each read the image with a reader of their
// own: readers taken at any moment start at the beginning, keep their own
// places however the others' reads interleave, and carry the first's
// verdict, data bytes included, without reading the source again. One taken
// from an invalid image is invalid and is never programmed.
TEST_P (HexImageTest, EachReaderKeepsItsOwnPlace)
{
    auto loaded = source.Load (unevenImage);
    ASSERT_TRUE (loaded->IsValid());
    // Only payload counts, 8 + 16 + 8, not headers or the type 04 record's address bytes.
    EXPECT_EQ (loaded->DataBytes(), 32u);
    const auto first = ReadAllChunks (*loaded, 20);
    loaded->Rewind();

    ReadChunkChecked (*loaded, 20);   // the first is part-way
    const auto second = loaded->NewReader();
    ASSERT_TRUE (second->IsValid());
    EXPECT_EQ (second->TotalRecords(), loaded->TotalRecords());
    EXPECT_EQ (second->DataBytes(), 32u);
    EXPECT_EQ (second->RecordsConsumed(), 0u);
    std::vector<Chunk> interleaved;
    // Stopping on failure as well as at the end keeps a reader that fails from looping for ever.
    while (! second->AtEnd() && ! second->HasFailed())
    {
        interleaved.push_back (ReadChunkChecked (*second, 20));
        // The first reader is one chunk ahead. At capacity 20 there are three chunks, so it
        // reaches its end on the second turn and is left alone while the second reader takes its
        // last.
        if (! loaded->AtEnd())
            ReadChunkChecked (*loaded, 20);
    }
    EXPECT_EQ (interleaved, first);
    loaded.reset();   // a reader outlives the image it came from
    second->Rewind();
    EXPECT_EQ (ReadAllChunks (*second, 20), first);

    const auto invalid = source.Load (upper22 + data0);
    const auto fromInvalid = invalid->NewReader();
    EXPECT_FALSE (fromInvalid->IsValid());
    // The 16 bytes of the whole data record are not reported, since an invalid image has no data
    // to program.
    EXPECT_EQ (fromInvalid->DataBytes(), 0u);
    EXPECT_TRUE (Concatenated (ReadAllChunks (*fromInvalid, 20)).empty());
}

//==============================================================================
// Text in memory can change under a loaded image; a file cannot (it is read
// once, see the file reader's tests).
TEST_P (HexImageTest, BadChecksumWhileProgrammingStopsThePassUntilRewind)
{
    // GTEST_SKIP returns from the test body, so what follows runs for the text reader only.
    if (GetParam() == Reader::File)
        GTEST_SKIP() << "the file reader programs its own copy";
    const auto loaded = source.Load (image);
    std::string damaged = image;
    // Twelve characters into the second data record is the low digit of its second data byte.
    // Header and length stay intact, so the checksum is what gives the damage away.
    const size_t inData1 = upper22.size() + data0.size() + 12;
    damaged[inData1] = damaged[inData1] == '0' ? '1' : '0';
    // The change has to come after Load: damaged earlier, the text would be found invalid there
    // and no pass would start.
    source.Change (damaged);

    // Only the records before the damaged one count.
    EXPECT_EQ (ReadChunkChecked (*loaded, 4096), (Chunk { Sequence (0x00, 16), 0x00220000 }));
    // The call that met the damage still returned 16 good bytes. A chunk with data is thus no sign
    // of success, and HasFailed has to be looked at after each read.
    EXPECT_TRUE (loaded->HasChecksumError());
    EXPECT_TRUE (loaded->HasFailed());
    EXPECT_FALSE (loaded->AtEnd());

    const uint32_t consumed = loaded->RecordsConsumed();
    EXPECT_EQ (ReadChunkChecked (*loaded, 4096).data.size(), 0u);
    EXPECT_EQ (loaded->RecordsConsumed(), consumed);
    EXPECT_LT (loaded->Progress(), 1.0);

    // A rewind clears the error; the damaged record is met again.
    loaded->Rewind();
    EXPECT_FALSE (loaded->HasChecksumError());
    EXPECT_FALSE (loaded->HasFailed());
    EXPECT_EQ (loaded->RecordsConsumed(), 0u);
    EXPECT_EQ (ReadAllChunks (*loaded, 4096), (std::vector<Chunk> { { Sequence (0x00, 16), 0x00220000 } }));
    EXPECT_TRUE (loaded->HasChecksumError());
}

// The image is valid when loaded and its text is then cut short, so the end is met during the
// pass. Data from whole records is delivered, a record cut in the middle gives nothing, and even
// with all 32 bytes out the pass fails without the end record.
TEST_P (HexImageTest, InputEndingWhileProgrammingFailsThePass)
{
    if (GetParam() == Reader::File)
        GTEST_SKIP() << "the file reader programs its own copy";
    struct Case
    {
        const char* name;
        std::string hex;
        size_t bytesDelivered;
    };
    const Case cases[] = {
        { "inside the type-04 record", upper22.substr (0, 9), 0 },
        { "inside a data record", upper22 + data0 + data1.substr (0, 20), 16 },
        { "right after a data record", upper22 + data0 + data1, 32 },
        { "inside the end record", upper22 + data0 + data1 + ":0000", 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto loaded = source.Load (image);
        source.Change (c.hex);

        const auto chunks = ReadAllChunks (*loaded, 4096);
        EXPECT_EQ (Concatenated (chunks).size(), c.bytesDelivered);
        EXPECT_TRUE (loaded->HasFailed());
        // Running out of input is kept apart from a bad checksum, though both set HasFailed and
        // stop the pass.
        EXPECT_FALSE (loaded->HasChecksumError());
        EXPECT_FALSE (loaded->AtEnd());
        EXPECT_LT (loaded->Progress(), 1.0);
        EXPECT_EQ (ReadChunkChecked (*loaded, 4096).data.size(), 0u);
    }
}
}
