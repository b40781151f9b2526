// Speed of the Intel HEX reader over an embedded firmware image: validation
// (text and file), beside a floor that only decodes and sums, and one chunk.

#include "Firmware/EmbeddedImages.h"
#include "Firmware/HexImage.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
// The floor for validation: decode every hex pair of every record and check that
// the record sums to zero, nothing else.
bool ReferenceChecksumLoop (const char* text)
{
    // The table is built on the first call and kept, so later passes pay only for lookups.
    // Characters that are not hex digits map to 0, so the loop does not notice them.
    static const auto digit = []
    {
        std::array<uint8_t, 256> table {};
        for (int c = 0; c < 256; ++c)
            table[size_t (c)] = uint8_t (c >= '0' && c <= '9' ? c - '0'
                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0);
        return table;
    }();

    const auto* p = reinterpret_cast<const unsigned char*> (text);
    while (*p == ':')
    {
        ++p;
        uint8_t sum = 0;
        while (*p != '\n' && *p != '\0')
        {
            // The first digit is the high half: "1F" gives 1 << 4 | 15 = 31. The cast keeps the
            // sum modulo 256, which is how an Intel HEX checksum byte brings its record to zero.
            sum = uint8_t (sum + (digit[p[0]] << 4 | digit[p[1]]));
            p += 2;
        }
        if (sum != 0)
            return false;
        if (*p == '\n')
            ++p;
    }
    // Only a stop at the terminator counts as success: a line that does not begin with ':' also
    // ends the loop, but returns false. An empty text returns true.
    return *p == '\0';
}

void BM_ReferenceChecksumLoop (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (ReferenceChecksumLoop (firmwareA008));
    // Set after the loop, so measuring the text's length is not timed; the rate compares directly
    // with that of BM_LoadTextValidation.
    state.SetBytesProcessed (int64_t (state.iterations()) * int64_t (std::strlen (firmwareA008)));
}
BENCHMARK (BM_ReferenceChecksumLoop)->Unit (benchmark::kMillisecond);

void BM_LoadTextValidation (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto image = HexImage::LoadText (firmwareA008);
        benchmark::DoNotOptimize (image->IsValid());
    }
    state.SetBytesProcessed (int64_t (state.iterations()) * int64_t (std::strlen (firmwareA008)));
}
BENCHMARK (BM_LoadTextValidation)->Unit (benchmark::kMillisecond);

void BM_LoadFileValidation (benchmark::State& state)
{
    // mkstemp writes the real name over the X's, so this has to be a writable array; the later
    // calls use the changed path.
    char path[] = "/tmp/vrx-bench-XXXXXX";
    const int fd = mkstemp (path);
    // A short write counts as a failure too, since a cut-off image would time something else.
    const bool written = fd >= 0 && write (fd, firmwareA008, std::strlen (firmwareA008)) == ssize_t (std::strlen (firmwareA008));
    if (fd >= 0)
        close (fd);
    if (! written)
    {
        // mkstemp has already created the file, so this early return has to remove it as well.
        if (fd >= 0)
            unlink (path);
        state.SkipWithError ("could not write the image to a file");
        return;
    }
    for (auto _ : state)
    {
        auto image = HexImage::LoadFile (path);
        benchmark::DoNotOptimize (image->IsValid());
    }
    unlink (path);
}
BENCHMARK (BM_LoadFileValidation)->Unit (benchmark::kMillisecond);

void BM_ReadChunk4096 (benchmark::State& state)
{
    auto image = HexImage::LoadText (firmwareA008);
    std::array<uint8_t, 4096> buffer {};
    // The image keeps its place between iterations, so each one reads the next chunk and not the
    // first again.
    uint32_t startAddress = 0;
    for (auto _ : state)
    {
        if (image->AtEnd())
        {
            // Going back to the start is kept out of the time, which is to cover ReadChunk.
            state.PauseTiming();
            image->Rewind();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize (image->ReadChunk (buffer.data(), uint32_t (buffer.size()), startAddress));
    }
}
BENCHMARK (BM_ReadChunk4096)->Unit (benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
