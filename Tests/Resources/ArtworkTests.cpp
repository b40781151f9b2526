// The artwork compiled into the program decodes to the sizes and frame
// geometry the panel relies on.

#include "Artwork.h"
#include "RasterArtwork.h"
#include "VectorArtwork.h"

#include "Support/PixelTestSupport.h"

namespace
{
// The format is found from the bytes themselves, and data that can't be decoded gives an invalid
// image rather than an error, so callers check validity or bounds before they use the pixels.
juce::Image decode (Artwork::Data png)
{
    return juce::ImageFileFormat::loadFrom (png.bytes, png.size);
}

struct PictureCase
{
    const char* name;
    // A pointer to the accessor rather than the data itself, so the bytes are fetched inside the
    // test body and not while the table of cases is being built.
    Artwork::Data (*data)();
    int width;
    int height;
};

class EmbeddedPicture : public testing::TestWithParam<PictureCase> {};

TEST_P (EmbeddedPicture, DecodesToItsSizeWithAlpha)
{
    const auto& c = GetParam();
    const auto data = c.data();
    // Limits the encoded file, not the decoded pixels: the 1024 by 1024 logo takes 4 MiB once
    // decoded at four bytes a pixel.
    EXPECT_LT (data.size, 2u * 1024 * 1024);

    const auto image = decode (data);
    ASSERT_TRUE (image.isValid()) << c.name;
    EXPECT_EQ (image.getWidth(), c.width) << c.name;
    EXPECT_EQ (image.getHeight(), c.height) << c.name;
    EXPECT_TRUE (image.hasAlphaChannel()) << c.name;
}

// Strip heights are written as products: 120 * 72 makes the spinner 8640 rows high, and the turn
// test below reads its frame n from row n * 72 on.
INSTANTIATE_TEST_SUITE_P (Pictures, EmbeddedPicture, testing::Values (
    PictureCase { "spinner", Artwork::spinnerPng, 72, 120 * 72 },
    PictureCase { "progress bar", Artwork::progressBarPng, 560, 129 * 28 },
    PictureCase { "About logo", Artwork::aboutLogoPng, 1024, 1024 }));

struct DrawingCase
{
    const char* name;
    Artwork::Data (*data)();
    juce::Rectangle<float> bounds;
};

class EmbeddedDrawing : public testing::TestWithParam<DrawingCase> {};

// The panel places these by their bounds, so the bounds are the layout.
TEST_P (EmbeddedDrawing, ParsesWithTheBoundsThePanelPlacesItBy)
{
    const auto& c = GetParam();
    const auto data = c.data();
    // The length is passed along, so the text needs no terminating zero. Malformed XML gives null,
    // which has to stop the test before the pointer is dereferenced.
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (data.bytes), (int) data.size));
    ASSERT_NE (xml, nullptr) << c.name;
    const auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr) << c.name;
    EXPECT_EQ (drawable->getDrawableBounds(), c.bounds) << c.name << ": " << drawable->getDrawableBounds().toString();
}

INSTANTIATE_TEST_SUITE_P (Drawings, EmbeddedDrawing, testing::Values (
    DrawingCase { "faceplate", Artwork::faceplateSvg, { 3.0f, 3.0f, 394.0f, 194.0f } },
    DrawingCase { "button", Artwork::updateNormalSvg, { 0.0f, 0.0f, 98.0f, 28.0f } },
    DrawingCase { "button, over", Artwork::updateOverSvg, { 0.0f, 0.0f, 98.0f, 28.0f } },
    DrawingCase { "button, disabled", Artwork::updateDisabledSvg, { 0.0f, 0.0f, 98.0f, 28.0f } }));

// The ring turns clockwise once every 20 frames: five frames on, each pixel
// has moved a quarter turn clockwise about the frame's centre.
TEST (SpinnerStrip, TurnsClockwiseOnceEveryTwentyFrames)
{
    constexpr int size = 72;
    const auto strip = decode (Artwork::spinnerPng());
    ASSERT_TRUE (strip.isValid());

    // Frames are stacked downwards: row 10 of frame 5 is row 5 * 72 + 10 = 370 of the strip.
    const auto alphaAt = [&] (int frame, int x, int y) { return (int) strip.getPixelAt (x, frame * size + y).getAlpha(); };

    int largestTurnError = 0, largestRepeatError = 0, opaquePixels = 0;
    // The furthest frame compared is 33 + 20 = 53, well inside the strip's 120, so no lookup runs
    // off the end.
    for (int frame : { 0, 7, 33 })
    {
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const auto alpha = alphaAt (frame, x, y);
                opaquePixels += alpha == 255 ? 1 : 0;
                // A clockwise quarter turn takes (x, y) to (71 - y, x): the top-left corner (0, 0)
                // lands at the top right, (71, 0), and (10, 0) lands at (71, 10).
                largestTurnError = std::max (largestTurnError, std::abs (alpha - alphaAt (frame + 5, size - 1 - y, x)));
                largestRepeatError = std::max (largestRepeatError, std::abs (alpha - alphaAt (frame + 20, x, y)));
            }
        }
    }

    // A fully transparent strip would pass both comparisons with an error of 0, so some solid
    // pixels must have been seen.
    EXPECT_GT (opaquePixels, 100);
    EXPECT_LE (largestTurnError, 2);
    EXPECT_EQ (largestRepeatError, 0);
}
}

namespace
{
// The committed files are what the generator draws today: a change to the
// drawing code needs the regenerate_artwork target run, and its outputs committed.
juce::String text (Artwork::Data data)
{
    return juce::String::fromUTF8 (static_cast<const char*> (data.bytes), (int) data.size);
}

TEST (CommittedArtwork, DrawingsMatchTheGenerator)
{
    using VectorArtwork::ButtonState;
    EXPECT_EQ (text (Artwork::faceplateSvg()), VectorArtwork::faceplateSvg());
    EXPECT_EQ (text (Artwork::updateNormalSvg()), VectorArtwork::updateButtonSvg (ButtonState::normal));
    EXPECT_EQ (text (Artwork::updateOverSvg()), VectorArtwork::updateButtonSvg (ButtonState::over));
    EXPECT_EQ (text (Artwork::updateDisabledSvg()), VectorArtwork::updateButtonSvg (ButtonState::disabled));
}

// Compares premultiplied pixels. PNG stores colours unpremultiplied, so a
// round trip may move a channel by a few steps.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Both images are read at the coordinates of `a`, so the caller must first make sure that
    // their bounds are equal.
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // getPixelARGB() premultiplies, so colour differences in nearly transparent pixels
            // count for little. The shifts then visit all four bytes, and the casts to int keep a
            // negative difference from wrapping round.
            const auto p = first.getPixelColour (x, y).getPixelARGB();
            const auto q = second.getPixelColour (x, y).getPixelARGB();
            for (int shift : { 0, 8, 16, 24 })
                largest = std::max (largest, std::abs ((int) ((p.getNativeARGB() >> shift) & 0xff)
                                                       - (int) ((q.getNativeARGB() >> shift) & 0xff)));
        }
    return largest;
}

TEST (CommittedArtwork, PicturesMatchTheGenerator)
{
    const std::pair<Artwork::Data, juce::Image> pictures[] {
        { Artwork::spinnerPng(), RasterArtwork::spinnerStrip() },
        { Artwork::progressBarPng(), RasterArtwork::progressStrip() },
        { Artwork::aboutLogoPng(), RasterArtwork::aboutLogo() },
    };

    for (const auto& [committed, drawn] : pictures)
    {
        const auto decoded = decode (committed);
        // Must come before the pixel comparison. It also stops on a picture that failed to decode,
        // whose bounds are empty.
        ASSERT_EQ (decoded.getBounds(), drawn.getBounds());
        EXPECT_LE (largestDifference (decoded, drawn), 3);
    }
}
}
