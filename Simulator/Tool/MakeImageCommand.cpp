// vrx-unit-sim make-image: a whole firmware image a simulated unit accepts,
// as an Intel HEX file, to try file installs and to make packages of.

#include "Tool/Commands.h"

#include "Unit/WholeImageHex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{
const char* const help =
    "usage: vrx-unit-sim make-image OUT --device-id ID [--revision-class 0|1|2]\n"
    "                               [--version 2.0.2.1] [--bytes N]\n"
    "\n"
    "Writes an Intel HEX image that simulated units of device-id ID accept: the\n"
    "header they check (device-id, revision class: 0 any, 1 revisions 0-1, 2\n"
    "revision 2; version), N bytes of data (65536 by default) and the CRC-32,\n"
    "16 data bytes a record from 0x00220000 in address order. An 0xA1xx image is\n"
    "also taken by the matching 0xA0xx unit (the TB3 upgrade).\n";

// Reads a whole string as a number from 0 to `highest`. Base 0 accepts "0x10" as 16 and "010" as
// 8. The test for empty text is needed because strtoul then stops at the terminating zero, just as
// after a complete number.
std::optional<unsigned long> Number (const std::string& text, unsigned long highest)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul (text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value > highest)
        return std::nullopt;
    return value;
}

// "2.0.2.1" or "0x02000201".
std::optional<uint32_t> Version (const std::string& text)
{
    if (text.rfind ("0x", 0) == 0)
        if (const auto word = Number (text, 0xFFFFFFFFul))
            return uint32_t (*word);
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf (text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return std::nullopt;
    uint32_t word = 0;
    for (unsigned part : parts)
    {
        if (part > 255)
            return std::nullopt;
        word = word << 8 | part;
    }
    return word;
}
}

int RunMakeImage (const std::vector<std::string>& arguments)
{
    if (! arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h"))
    {
        std::fputs (help, stdout);
        return 0;
    }
    std::string out;
    // Only the device id starts empty and so must be given. A value that fails to parse replaces
    // the default with nullopt, which the check after the loop reports.
    std::optional<unsigned long> deviceId, revisionClass = 0ul, bytes = 65536ul;
    std::optional<uint32_t> version = 0x02000201u;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& word = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // `++i` consumes the value along with its option. An option without a value matches no
        // branch and ends in the error below, as does a second output name.
        if (word == "--device-id" && hasValue)
            deviceId = Number (arguments[++i], 0xFFFF);
        else if (word == "--revision-class" && hasValue)
            revisionClass = Number (arguments[++i], 2);
        else if (word == "--version" && hasValue)
            version = Version (arguments[++i]);
        else if (word == "--bytes" && hasValue)
            bytes = Number (arguments[++i], 32ul << 20);
        else if (word.rfind ("--", 0) != 0 && out.empty())
            out = word;
        else
        {
            std::fprintf (stderr, "vrx-unit-sim make-image: unexpected '%s' (see make-image --help)\n", word.c_str());
            return 2;
        }
    }
    if (out.empty() || ! deviceId || ! revisionClass || ! version || ! bytes)
    {
        std::fputs ("vrx-unit-sim make-image: wants OUT and --device-id ID, with numbers in range (see make-image --help)\n", stderr);
        return 2;
    }

    // The limits used in parsing make these casts lossless: the id is at most 0xFFFF and the class
    // at most 2.
    const std::string hex = WholeImageHex::Make (uint16_t (*deviceId), uint8_t (*revisionClass), *version, size_t (*bytes));
    std::FILE* file = std::fopen (out.c_str(), "wb");
    // fclose is checked too, because buffered data may fail to reach the file only at that point.
    if (file == nullptr || std::fwrite (hex.data(), 1, hex.size(), file) != hex.size() || std::fclose (file) != 0)
    {
        std::fprintf (stderr, "vrx-unit-sim make-image: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
