// The progress bar's look-and-feel: which frame of the strip a slider
// proportion shows, and the frame size it reports.

#include "LookAndFeel/LightweightFilmstrip_LAF.h"

#include "Support/PixelTestSupport.h"

namespace
{
// Draws a slider through the look-and-feel into a small image and reads single pixels back. A case
// row goes through the parameterised test into setFilmstrip and drawRotarySlider, and the red
// value found at one pixel tells which frame was drawn. A second table checks the frame size
// worked out from the strip's dimensions and frame count, with no drawing.
struct FrameCase
{
    bool horizontal;
    int firstFrame;
    float proportion;
    int expectedFrame;
};

class FilmstripSliderFrame : public testing::TestWithParam<FrameCase> {};

// Each frame of the strip is one colour whose red channel is its number.
TEST_P (FilmstripSliderFrame, ShowsTheFrameForTheProportion)
{
    const auto& c = GetParam();
    // The 129 frames are numbered 0 to 128, so proportion 0.5 gives 0.5 * 128 = 64, and the
    // highest number still fits an 8-bit red channel.
    constexpr int frames = 129, frameWidth = 4, frameHeight = 2;
    LightweightFilmstrip_LAF lookAndFeel;
    lookAndFeel.setFilmstrip (PixelTest::numberedStrip (frameWidth, frameHeight, frames, c.horizontal), frames, c.firstFrame);

    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, frameWidth, frameHeight, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so its drawing is complete
        // by then.
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, frameWidth, frameHeight, c.proportion, 0.0f, 1.0f, slider);
    }

    EXPECT_EQ (image.getPixelAt (1, 1).getRed(), c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P (Cases, FilmstripSliderFrame, testing::Values (
    FrameCase { false, 0, 0.0f, 0 },
    FrameCase { false, 0, 0.5f, 64 },
    FrameCase { false, 0, 1.0f, 128 },
    FrameCase { false, 0, 0.25f, 32 },
    FrameCase { false, 0, -0.5f, 0 },     // below the range: the first frame
    FrameCase { false, 0, 1.7f, 128 },    // above it: the last frame
    FrameCase { false, 5, 0.0f, 5 },
    FrameCase { false, 5, 1.0f, 128 },
    FrameCase { true, 0, 0.5f, 64 },
    FrameCase { true, 5, -1.0f, 5 },
    FrameCase { true, 0, 2.0f, 128 }));

TEST (FilmstripSliderFrame, IsScaledIntoTheSlidersArea)
{
    LightweightFilmstrip_LAF lookAndFeel;
    lookAndFeel.setFilmstrip (PixelTest::numberedStrip (4, 2, 129, false), 129, 0);

    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 4, 2, 8, 4, 1.0f, 0.0f, 1.0f, slider);
    }

    // The area covers x 4 to 11 and y 2 to 5, twice the frame's size each way. Pixel (8, 4) lies
    // inside it; the other two lie outside and keep the alpha 0 of the cleared image.
    EXPECT_EQ (image.getPixelAt (8, 4).getRed(), 128);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (15, 8).getAlpha(), 0);
}

TEST (FilmstripSliderFrame, DrawsNothingWithoutAStrip)
{
    LightweightFilmstrip_LAF lookAndFeel;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 4, 4, 0.5f, 0.0f, 1.0f, slider);
    }
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

struct FrameSizeCase
{
    int stripWidth;
    int stripHeight;
    int frames;
    int expectedWidth;
    int expectedHeight;
};

class FilmstripFrameSize : public testing::TestWithParam<FrameSizeCase> {};

TEST_P (FilmstripFrameSize, FollowsTheStripsDirection)
{
    const auto& c = GetParam();
    LightweightFilmstrip_LAF lookAndFeel;
    EXPECT_EQ (lookAndFeel.getFrameWidth(), 0);
    EXPECT_EQ (lookAndFeel.getFrameHeight(), 0);

    lookAndFeel.setFilmstrip (juce::Image (juce::Image::ARGB, c.stripWidth, c.stripHeight, true), c.frames, 0);
    EXPECT_EQ (lookAndFeel.getFrameWidth(), c.expectedWidth);
    EXPECT_EQ (lookAndFeel.getFrameHeight(), c.expectedHeight);
}

// The longer side is divided by the frame count: 3612 / 129 = 28, and 30 / 4 = 7 with two rows
// left over.
INSTANTIATE_TEST_SUITE_P (Cases, FilmstripFrameSize, testing::Values (
    FrameSizeCase { 560, 3612, 129, 560, 28 },
    FrameSizeCase { 3612, 560, 129, 28, 560 },
    FrameSizeCase { 30, 30, 4, 30, 7 }));     // a square strip counts as vertical; integer division
}
