// Writes a small whole firmware image as an Intel HEX file, for the end-to-end
// test to pick in the app's file dialog.
//   make-test-image OUT.mcs DEVICE_ID REVISION_CLASS VERSION BYTES [damaged]
// Numbers may be hexadecimal with 0x. "damaged" spoils one record's checksum.

#include "Support/SmallImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc != 6 && ! (argc == 7 && std::strcmp (argv[6], "damaged") == 0))
    {
        std::fputs ("usage: make-test-image OUT.mcs DEVICE_ID REVISION_CLASS VERSION BYTES [damaged]\n", stderr);
        return 2;
    }
    const auto number = [] (const char* text) { return std::strtoul (text, nullptr, 0); };
    std::string hex = TestImages::SmallImageHex (uint16_t (number (argv[2])), uint8_t (number (argv[3])),
                                                 uint32_t (number (argv[4])), size_t (number (argv[5])));
    if (argc == 7)
    {
        // The first data digit of the third record.
        size_t at = 0;
        for (int record = 1; record < 3; ++record)
            at = hex.find (':', at + 1);
        hex[at + 9] = hex[at + 9] == '0' ? '1' : '0';
    }

    std::FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr || std::fwrite (hex.data(), 1, hex.size(), out) != hex.size() || std::fclose (out) != 0)
    {
        std::fprintf (stderr, "make-test-image: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
