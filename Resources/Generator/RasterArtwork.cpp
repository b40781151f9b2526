/*
 * Paints the two filmstrips and the About logo into transparent ARGB images. The spinner is
 * computed pixel by pixel, each frame at its own offset in the strip, while the progress bar and
 * the logo are drawn with juce::Graphics, where later calls cover earlier ones. The logo takes its
 * lettering from VectorArtwork, so it shows the same wordmark as the faceplate.
 */
#include "RasterArtwork.h"

#include "Palette.h"
#include "VectorArtwork.h"

#include <cmath>

namespace RasterArtwork
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Brightness of the spinner's ring at an angle this far behind its head: full
// for a short stretch, then fading to nothing, then a gap before the head.
float spinnerTrail (float behind)
{
    // Full brightness covers the first 0.12 of a turn, about 43 degrees, and the last 0.22, about
    // 79 degrees, stays empty.
    constexpr float headLength = 0.12f * twoPi;
    constexpr float trailLength = 0.78f * twoPi;
    if (behind < headLength)
        return 1.0f;
    if (behind >= trailLength)
        return 0.0f;

    // The power makes the fade drop faster at first than a straight line: halfway, at 0.45 of a
    // turn behind, 0.5 to the power 1.4 gives about 0.38.
    return std::pow (1.0f - (behind - headLength) / (trailLength - headLength), 1.4f);
}

// Each pixel is sampled on a 4 x 4 grid: the ring's edges come out smooth and
// every frame is the same picture turned, without seams between arc pieces.
void drawSpinnerFrame (juce::Image::BitmapData& pixels, int frame)
{
    constexpr int samples = 4;
    constexpr float outerRadius = 30.0f, innerRadius = 22.0f;
    const auto centre = (float) spinnerFrameSize * 0.5f;
    // Each frame turns the head by 18 degrees. The 120 frames make six whole turns, so going from
    // the last frame back to the first is one more ordinary step.
    const auto head = twoPi * (float) (frame % spinnerFramesPerTurn) / (float) spinnerFramesPerTurn;
    const auto top = frame * spinnerFrameSize;

    for (int y = 0; y < spinnerFrameSize; ++y)
    {
        for (int x = 0; x < spinnerFrameSize; ++x)
        {
            auto alpha = 0.0f;
            for (int sy = 0; sy < samples; ++sy)
            {
                for (int sx = 0; sx < samples; ++sx)
                {
                    // Samples sit in the middle of their quarter-pixel cells, at 0.125, 0.375,
                    // 0.625 and 0.875.
                    const auto dx = (float) x + ((float) sx + 0.5f) / samples - centre;
                    const auto dy = (float) y + ((float) sy + 0.5f) / samples - centre;
                    const auto radius = std::hypot (dx, dy);
                    if (radius < innerRadius || radius > outerRadius)
                        continue;

                    // Angles grow clockwise on screen, where y points down.
                    auto behind = std::fmod (head - std::atan2 (dy, dx) + 2.0f * twoPi, twoPi);
                    // The two turns added before fmod keep its argument positive, as fmod would
                    // keep a minus sign, so the angle lies within one turn as spinnerTrail
                    // expects.
                    alpha += spinnerTrail (behind);
                }
            }

            // Divides by all 16 samples, including those skipped outside the ring, which is what
            // softens the edges.
            alpha /= (float) (samples * samples);
            pixels.setPixelColour (x, top + y, Palette::green.withAlpha (alpha));
        }
    }
}
}

juce::Image spinnerStrip()
{
    juce::Image strip (juce::Image::ARGB, spinnerFrameSize, spinnerFrameSize * spinnerFrames, true);
    // Write-only access is enough: drawSpinnerFrame sets every pixel of its frame, the transparent
    // ones too, and reads none.
    juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::writeOnly);

    for (int frame = 0; frame < spinnerFrames; ++frame)
        drawSpinnerFrame (pixels, frame);

    return strip;
}

juce::Image progressStrip()
{
    juce::Image strip (juce::Image::ARGB, progressFrameWidth, progressFrameHeight * progressFrames, true);
    juce::Graphics g (strip);

    // Dividing by 128 rather than 129 makes frame 0 empty and the last frame completely full.
    const auto lastFrame = progressFrames - 1;
    for (int frame = 0; frame < progressFrames; ++frame)
    {
        const juce::Rectangle<float> track { 0.0f, (float) (frame * progressFrameHeight),
                                             (float) progressFrameWidth, (float) progressFrameHeight };
        g.setColour (Palette::track);
        g.fillRoundedRectangle (track, track.getHeight() * 0.5f);

        // The groove is 552 x 20, so frame 64 has a fill 276 wide and each frame adds 4.3125.
        const auto groove = track.reduced (4.0f);
        const auto fill = groove.withWidth (groove.getWidth() * (float) frame / (float) lastFrame);
        if (fill.getWidth() > 0.0f)
        {
            g.setColour (Palette::green);
            // The radius may not exceed half the fill's width: frame 1 gets about 2.16, and from
            // frame 5 on it is the full 10.
            g.fillRoundedRectangle (fill, juce::jmin (fill.getHeight(), fill.getWidth()) * 0.5f);
        }
    }

    return strip;
}

juce::Image aboutLogo()
{
    juce::Image logo (juce::Image::ARGB, logoSize, logoSize, true);
    juce::Graphics g (logo);

    const auto badge = juce::Rectangle<float> (0.0f, 0.0f, (float) logoSize, (float) logoSize).reduced (32.0f);
    g.setColour (Palette::darkGrey);
    g.fillEllipse (badge);

    g.setColour (Palette::green);
    // The line is centred on its ellipse of radius 424, so the ring covers radii 406 to 442 and
    // leaves a dark rim 38 wide inside the badge's 480.
    g.drawEllipse (badge.reduced (56.0f), 36.0f);

    g.setColour (juce::Colours::white);
    // The box is centred on (512, 512), the middle of the picture. It is taller for its width than
    // the faceplate's, so upright strokes come out about 19 wide and level ones 32.
    for (auto& letter : VectorArtwork::wordmark ({ 262.0f, 432.0f, 500.0f, 160.0f }))
        g.fillPath (letter);

    g.setColour (Palette::green);
    g.fillRoundedRectangle ({ 362.0f, 640.0f, 300.0f, 20.0f }, 10.0f);

    return logo;
}
}
