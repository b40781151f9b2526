// The data of a HEX file must run, in file order, from 0x00220000 upward
// without a gap: the unit takes blocks in the order sent and never learns an
// address. Both readers refuse any other order at validation, before
// anything could be erased, and name the line it trips on.

#include "HexTestSupport.h"

using namespace HexTest;

namespace
{
const std::string upper22 = ":020000040022D8\n";
const std::string upper23 = ":020000040023D7\n";
const std::string endRecord = ":00000001FF\n";

std::string Data (uint16_t offset, uint8_t first = 0, size_t count = 16)
{
    return Record (0x00, offset, Sequence (first, count));
}

class HexOrderTest : public ::testing::TestWithParam<Reader>
{
protected:
    HexSource source { GetParam() };
};

INSTANTIATE_TEST_SUITE_P (Readers, HexOrderTest, ::testing::Values (Reader::Text, Reader::File),
                          [] (const auto& info) { return info.param == Reader::Text ? "Text" : "File"; });

TEST_P (HexOrderTest, DataMustRunFromTheFirmwareStartUpwardWithoutAGap)
{
    struct Case
    {
        const char* name;
        std::string hex;
        const char* problem;   // empty: accepted
    };
    const Case cases[] = {
        { "in order", upper22 + Data (0x0000) + Data (0x0010) + Data (0x0020) + endRecord, "" },
        { "two swapped", upper22 + Data (0x0000) + Data (0x0020) + Data (0x0010) + endRecord,
          "data out of address order on line 3: at 0x00220020 where 0x00220010 is due" },
        { "reversed", upper22 + Data (0x0020) + Data (0x0010) + Data (0x0000) + endRecord,
          "data on line 2 at 0x00220020, not where firmware starts (0x00220000)" },
        { "duplicated", upper22 + Data (0x0000) + Data (0x0010) + Data (0x0010) + endRecord,
          "data out of address order on line 4: at 0x00220010 where 0x00220020 is due" },
        { "overlapping", upper22 + Data (0x0000) + Data (0x0008) + endRecord,
          "data out of address order on line 3: at 0x00220008 where 0x00220010 is due" },
        { "gapped", upper22 + Data (0x0000) + Data (0x0020) + endRecord,
          "data out of address order on line 3: at 0x00220020 where 0x00220010 is due" },
        { "placed elsewhere", ":020000040000FA\n" + Data (0x0000) + endRecord,
          "data on line 2 at 0x00000000, not where firmware starts (0x00220000)" },
        { "no extended-address record", Data (0x0000) + endRecord, "data before any extended-address record on line 1" },
        { "a second block out of place", upper22 + Data (0x0000) + upper23 + Data (0x0000) + endRecord,
          "data out of address order on line 4: at 0x00230000 where 0x00220010 is due" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = source.Load (c.hex);
        EXPECT_EQ (image->IsValid(), *c.problem == '\0');
        EXPECT_EQ (image->DescribeProblem(), c.problem);
        if (! image->IsValid())
        {
            // Nothing to program from a refused file.
            uint8_t buffer[64];
            uint32_t start = 0;
            EXPECT_EQ (image->ReadChunk (buffer, sizeof buffer, start), 0u);
        }
    }
}

TEST_P (HexOrderTest, DataThatFillA64KiBBlockGoOnInTheNextOne)
{
    std::string hex = upper22;
    for (uint32_t offset = 0; offset < 0x10000; offset += 16)
        hex += Data (uint16_t (offset), uint8_t (offset));
    hex += upper23 + Data (0x0000) + endRecord;
    const auto image = source.Load (hex);
    EXPECT_TRUE (image->IsValid()) << image->DescribeProblem();

    // The same without the type-04 record: the data wrap back to 0x00220000.
    std::string wrapped = hex;
    wrapped.erase (wrapped.find (upper23), upper23.size());
    const auto refused = source.Load (wrapped);
    EXPECT_EQ (refused->DescribeProblem(), "data out of address order on line 4098: at 0x00220000 where 0x00230000 is due");
}
}
