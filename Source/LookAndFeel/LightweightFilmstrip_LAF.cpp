/*
 * Shows a rotary slider by copying one frame out of a strip image. setFilmstrip stores the strip
 * and derives the frame size from its longer side; the size getters and drawRotarySlider then rely
 * on that size. Until a valid strip is set, the getters return 0 and nothing is drawn.
 */
#include "LookAndFeel/LightweightFilmstrip_LAF.h"

void LightweightFilmstrip_LAF::setFilmstrip (const juce::Image& image, juce::int64 numFrames, int firstFrameShown)
{
    filmstrip = image;
    frameCount = numFrames;
    // Whole-number division: a 64 x 6400 strip of 100 frames gives 64, and leftover pixels at the
    // end are never shown.
    frameSize = image.isValid() && numFrames > 0
                  ? (int) (juce::jmax (image.getWidth(), image.getHeight()) / numFrames)
                  : 0;
    firstFrame = firstFrameShown;
}

int LightweightFilmstrip_LAF::getFrameHeight() const
{
    if (frameSize <= 0)
        return 0;

    return isHorizontal() ? filmstrip.getHeight() : frameSize;
}

int LightweightFilmstrip_LAF::getFrameWidth() const
{
    if (frameSize <= 0)
        return 0;

    return isHorizontal() ? frameSize : filmstrip.getWidth();
}

// Draws one source rectangle of the shared strip, scaled into the slider's area.
void LightweightFilmstrip_LAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPosProportional, float, float, juce::Slider&)
{
    if (! filmstrip.isValid())
        return;

    const auto proportion = juce::jlimit (0.0f, 1.0f, sliderPosProportional);
    const auto framesAfterFirst = (float) (frameCount - 1 - firstFrame);
    // With 128 frames and firstFrame 27, proportion 0.5 gives 27 + 50 = 77, and 1.0 gives 127, the
    // last index.
    const auto frame = firstFrame + juce::roundToInt (proportion * framesAfterFirst);

    if (isHorizontal())
        g.drawImage (filmstrip, x, y, width, height,
                     frame * frameSize, 0, frameSize, filmstrip.getHeight());
    else
        g.drawImage (filmstrip, x, y, width, height,
                     0, frame * frameSize, filmstrip.getWidth(), frameSize);
}
