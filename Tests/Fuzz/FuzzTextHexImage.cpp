// Fuzzes the text reader: any bytes, as NUL-terminated text of exactly their
// size (a NUL inside the input ends the text early).

#include "FuzzProgrammingPass.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<char> text (data, data + size);
    text.push_back ('\0');
    const auto image = HexImage::LoadText (text.data());
    FuzzPass::Check (*image);
    return 0;
}
