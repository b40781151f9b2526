/*
 * Hands out the artwork linked into the program as pointer-and-size views. Nothing is copied or
 * allocated: the bytes belong to the program's image and stay valid as long as it is loaded.
 */
#include "Artwork.h"

// Defined by Artwork.S, which the build generates from Artwork.S.in.
extern "C"
{
// One use declares two symbols, so vrxSpinnerPng also brings vrxSpinnerPngSize. The assembled file
// must define both under these C names, or the accessors below do not link.
#define VRX_DECLARE_ARTWORK(name) \
    extern const unsigned char name[]; \
    extern const unsigned int name##Size;

VRX_DECLARE_ARTWORK (vrxFaceplateSvg)
VRX_DECLARE_ARTWORK (vrxUpdateNormalSvg)
VRX_DECLARE_ARTWORK (vrxUpdateOverSvg)
VRX_DECLARE_ARTWORK (vrxUpdateDisabledSvg)
VRX_DECLARE_ARTWORK (vrxSpinnerPng)
VRX_DECLARE_ARTWORK (vrxProgressBarPng)
VRX_DECLARE_ARTWORK (vrxAboutLogoPng)

#undef VRX_DECLARE_ARTWORK
}

namespace Artwork
{
Data faceplateSvg() noexcept      { return { vrxFaceplateSvg, vrxFaceplateSvgSize }; }
Data updateNormalSvg() noexcept   { return { vrxUpdateNormalSvg, vrxUpdateNormalSvgSize }; }
Data updateOverSvg() noexcept     { return { vrxUpdateOverSvg, vrxUpdateOverSvgSize }; }
Data updateDisabledSvg() noexcept { return { vrxUpdateDisabledSvg, vrxUpdateDisabledSvgSize }; }
Data spinnerPng() noexcept        { return { vrxSpinnerPng, vrxSpinnerPngSize }; }
Data progressBarPng() noexcept    { return { vrxProgressBarPng, vrxProgressBarPngSize }; }
Data aboutLogoPng() noexcept      { return { vrxAboutLogoPng, vrxAboutLogoPngSize }; }
}
