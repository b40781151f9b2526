#pragma once

// Checks shared by the HEX reader fuzz targets: a loaded image is either invalid
// and never programmed, or valid and programmed the same way on every pass, with
// no chunk larger than its buffer.

#include "Firmware/HexImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(condition)                                                            \
    do                                                                                   \
    {                                                                                    \
        if (! (condition))                                                               \
        {                                                                                \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (false)

namespace FuzzPass
{
struct Result
{
    std::vector<uint8_t> data;
    bool atEnd = false;
};

// One programming pass until the end or a failure. Each chunk that does neither
// consumes a record, so there are at most TotalRecords chunks.
inline Result Run (HexImage& image, uint32_t capacity)
{
    constexpr size_t guardSize = 32;
    constexpr uint8_t guard = 0x5A;
    std::vector<uint8_t> buffer (capacity + guardSize);
    Result result;

    for (uint32_t chunk = 0;; ++chunk)
    {
        FUZZ_CHECK (chunk <= image.TotalRecords());
        std::memset (buffer.data(), guard, buffer.size());
        const uint32_t consumedBefore = image.RecordsConsumed();
        uint32_t startAddress = 0;
        const uint32_t length = image.ReadChunk (buffer.data(), capacity, startAddress);

        FUZZ_CHECK (length <= capacity);
        for (size_t i = capacity; i < buffer.size(); ++i)
            FUZZ_CHECK (buffer[i] == guard);
        result.data.insert (result.data.end(), buffer.begin(), buffer.begin() + length);

        const double progress = image.Progress();
        FUZZ_CHECK (progress >= 0.0 && progress <= 1.0);
        FUZZ_CHECK (image.RecordsConsumed() <= image.TotalRecords());
        if (image.AtEnd())
        {
            FUZZ_CHECK (progress == 1.0);
            FUZZ_CHECK (! image.HasFailed());
            result.atEnd = true;
            return result;
        }
        FUZZ_CHECK (progress < 1.0);
        if (image.HasFailed())
        {
            // The input did not change since validation: only a record too long for
            // the buffer can stop the pass.
            FUZZ_CHECK (! image.HasChecksumError());
            FUZZ_CHECK (image.ReadChunk (buffer.data(), capacity, startAddress) == 0);
            return result;
        }
        FUZZ_CHECK (image.RecordsConsumed() > consumedBefore);
    }
}

inline void Check (HexImage& image)
{
    // Every refusal says why; a valid image has nothing to say.
    FUZZ_CHECK (image.IsValid() == (image.GetProblem() == HexImage::Problem::None));
    FUZZ_CHECK (image.IsValid() == image.DescribeProblem().empty());
    if (! image.IsValid())
    {
        FUZZ_CHECK (image.TotalRecords() == 0);
        uint8_t buffer[64];
        uint32_t startAddress = 0;
        FUZZ_CHECK (image.ReadChunk (buffer, sizeof buffer, startAddress) == 0);
        FUZZ_CHECK (image.HasFailed() && ! image.AtEnd());
        return;
    }

    FUZZ_CHECK (image.TotalRecords() > 0 && image.RecordsConsumed() == 0);
    const Result small = Run (image, 64);

    image.Rewind();
    FUZZ_CHECK (image.RecordsConsumed() == 0 && ! image.HasFailed() && ! image.AtEnd());
    const Result again = Run (image, 64);
    FUZZ_CHECK (again.atEnd == small.atEnd && again.data == small.data);

    // A data record holds at most 255 bytes, so this buffer always reaches the end.
    image.Rewind();
    const Result large = Run (image, 256);
    FUZZ_CHECK (large.atEnd);
    FUZZ_CHECK (small.data.size() <= large.data.size());
    FUZZ_CHECK (std::equal (small.data.begin(), small.data.end(), large.data.begin()));
    FUZZ_CHECK (! small.atEnd || small.data == large.data);
}
}
