#pragma once

#include <cstddef>

// The artwork compiled into the program: the bytes of each file as it lies in
// Resources/, drawn by our generator (Resources/Generator).
namespace Artwork
{
struct Data
{
    const void* bytes;
    std::size_t size;
};

Data faceplateSvg() noexcept;       // 400 x 200, all white
Data updateNormalSvg() noexcept;    // 98 x 28, green outline and word
Data updateOverSvg() noexcept;      // 98 x 28, green fill, dark word
Data updateDisabledSvg() noexcept;  // 98 x 28, the normal picture in grey
Data spinnerPng() noexcept;         // 120 frames of 72 x 72, top to bottom
Data progressBarPng() noexcept;     // 129 frames of 560 x 28, top to bottom
Data aboutLogoPng() noexcept;       // 1024 x 1024 with alpha
}
