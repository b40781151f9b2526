/*
 * Turns a word into one filled path per letter, first on a grid with a cap height of 10 and then
 * stretched into the caller's box. wordOutlines asks baseWidth for each letter's width, has
 * letterPath build the letter at the origin from bars, slanted bars and elliptical bands, and
 * moves it to its place in the word. The fit can only be worked out once the bounds of the whole
 * word are known, so scaling comes last and uses one transform for every letter. Parts of a letter
 * may overlap, because they are all added with the same winding.
 */
#include "Lettering.h"

#include "Outlines.h"

#include <cmath>

namespace Lettering
{
namespace
{
using juce::Point;
using juce::Rectangle;
using Outlines::addShape;

constexpr float capHeight = 10.0f;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr int arcSegments = 24;

// Widths on the cap-height-10 grid, before widthScale. A new letter needs an entry here and a case
// in letterPath; without an entry its width is 0.
float baseWidth (juce::juce_wchar letter)
{
    switch (letter)
    {
        case 'A': return 7.6f;
        case 'D': return 7.0f;
        case 'E': return 6.0f;
        case 'P': return 6.6f;
        case 'R': return 7.0f;
        case 'T': return 7.0f;
        case 'U': return 7.0f;
        case 'V': return 7.6f;
        case 'X': return 7.4f;
        default:  return 0.0f;
    }
}

void addBar (juce::Path& path, float x, float y, float w, float h)
{
    // Callers may pass a length that has shrunk to nothing, such as cx - t when a bowl takes up
    // all the room beside the stem; such a bar is left out.
    if (w > 0.0f && h > 0.0f)
        addShape (path, Outlines::rectangle ({ x, y, w, h }));
}

// The half width of a slanted stroke depends on its slope, which depends on
// where its ends sit; a few rounds settle it.
template <typename EndsForHalfWidth>
float settleHalfWidth (float t, EndsForHalfWidth ends)
{
    // Starts from an upright stroke, whose half width is t / 2. For A with w = 7.6 and t = 1.8 the
    // first round turns 0.9 into about 0.927 and the second gives about 0.926, so four rounds are
    // ample.
    auto half = t * 0.5f;
    for (int i = 0; i < 4; ++i)
    {
        const auto [top, bottom] = ends (half);
        half = Outlines::slantedHalfWidth (bottom.x - top.x, bottom.y - top.y, t);
    }
    return half;
}

// The upper bowl shared by P and R; returns the bowl's centre x and height.
std::pair<float, float> addUpperBowl (juce::Path& path, float w, float t)
{
    const auto H = capHeight;
    const auto bowlHeight = 0.56f * H;
    const auto ry = bowlHeight * 0.5f;
    // The limit w - t keeps cx at or right of the stem's inner edge. For P with w = 6.6 and t =
    // 1.8, rx is 3.36 and cx is 3.24, so the level bars run from 1.8 to 3.24 and the band carries
    // on from there.
    const auto rx = juce::jmin (ry * 1.2f, w - t);
    const auto cx = w - rx;

    addBar (path, 0.0f, 0.0f, t, H);
    addBar (path, t, 0.0f, cx - t, t);
    addBar (path, t, bowlHeight - t, cx - t, t);
    // From -pi/2 through 0 to pi/2 is the right half of the ellipse, top to bottom, whose ends
    // meet the two level bars.
    addShape (path, Outlines::ellipseBand ({ cx, ry }, rx, ry, t, -pi * 0.5f, pi * 0.5f, arcSegments));
    return { cx, bowlHeight };
}

juce::Path letterPath (juce::juce_wchar letter, float w, float t)
{
    const auto H = capHeight;
    juce::Path path;

    switch (letter)
    {
        case 'A':
        {
            // The feet are centred one half width in from 0 and w, so their outer edges land
            // exactly on the letter's sides. At the top the centres are one half width apart,
            // which makes the legs overlap in a flat apex.
            const auto half = settleHalfWidth (t, [&] (float h)
            {
                return std::pair<Point<float>, Point<float>> { { w * 0.5f - h * 0.5f, 0.0f }, { h, H } };
            });
            const Point<float> leftTop { w * 0.5f - half * 0.5f, 0.0f }, leftBottom { half, H };
            const Point<float> rightTop { w * 0.5f + half * 0.5f, 0.0f }, rightBottom { w - half, H };
            addShape (path, Outlines::slantedBar (leftTop, leftBottom, t));
            addShape (path, Outlines::slantedBar (rightTop, rightBottom, t));

            const auto barY = 0.62f * H;
            // Finds the legs' centre lines at the crossbar's mid-height: with t = 1.8 that is (6.2
            // + 0.9) / 10 = 0.71 of the way down. Ending the bar on the centre lines hides its
            // square ends inside the legs.
            const auto along = (barY + t * 0.5f) / H;
            const auto left = leftTop.x + (leftBottom.x - leftTop.x) * along;
            const auto right = rightTop.x + (rightBottom.x - rightTop.x) * along;
            addBar (path, left, barY, right - left, t);
            break;
        }

        case 'D':
        {
            const auto ry = H * 0.5f;
            // With w = 7 and t = 1.8 the bowl is a half circle of radius 5 and the level bars are
            // only 0.2 long. A narrower letter squeezes the bowl and drops the bars.
            const auto rx = juce::jmin (ry, w - t);
            const auto cx = w - rx;
            addBar (path, 0.0f, 0.0f, t, H);
            addBar (path, t, 0.0f, cx - t, t);
            addBar (path, t, H - t, cx - t, t);
            addShape (path, Outlines::ellipseBand ({ cx, ry }, rx, ry, t, -pi * 0.5f, pi * 0.5f, arcSegments));
            break;
        }

        case 'E':
            addBar (path, 0.0f, 0.0f, t, H);
            addBar (path, t, 0.0f, w - t, t);
            addBar (path, t, (H - t) * 0.5f, w * 0.82f - t, t);
            addBar (path, t, H - t, w - t, t);
            break;

        case 'P':
            addUpperBowl (path, w, t);
            break;

        case 'R':
        {
            const auto [cx, bowlHeight] = addUpperBowl (path, w, t);
            // The leg starts in the middle of the bowl's lower bar, so its flat top stays hidden
            // there, and its foot's outer edge ends on w.
            const auto half = settleHalfWidth (t, [&] (float h)
            {
                return std::pair<Point<float>, Point<float>> { { cx, bowlHeight - t * 0.5f }, { w - h, H } };
            });
            addShape (path, Outlines::slantedBar ({ cx, bowlHeight - t * 0.5f }, { w - half, H }, t));
            break;
        }

        case 'T':
            addBar (path, 0.0f, 0.0f, w, t);
            addBar (path, (w - t) * 0.5f, t, t, H - t);
            break;

        case 'U':
        {
            const auto rx = w * 0.5f;
            // The cap of 0.45 H keeps wide letters from losing their stems: at w = 7 the curve is
            // 3.5 high and the stems are 6.5 long.
            const auto ry = juce::jmin (rx, 0.45f * H);
            addBar (path, 0.0f, 0.0f, t, H - ry);
            addBar (path, w - t, 0.0f, t, H - ry);
            // With y pointing down, 0 to pi sweeps the lower half, joining the right stem to the
            // left one.
            addShape (path, Outlines::ellipseBand ({ rx, H - ry }, rx, ry, t, 0.0f, pi, arcSegments));
            break;
        }

        case 'V':
        {
            // Both strokes share the bottom centre w / 2 and overlap fully at the foot; only the
            // top ends depend on the half width.
            const auto half = settleHalfWidth (t, [&] (float h)
            {
                return std::pair<Point<float>, Point<float>> { { h, 0.0f }, { w * 0.5f, H } };
            });
            addShape (path, Outlines::slantedBar ({ half, 0.0f }, { w * 0.5f, H }, t));
            addShape (path, Outlines::slantedBar ({ w - half, 0.0f }, { w * 0.5f, H }, t));
            break;
        }

        case 'X':
        {
            const auto half = settleHalfWidth (t, [&] (float h)
            {
                return std::pair<Point<float>, Point<float>> { { h, 0.0f }, { w - h, H } };
            });
            // The second stroke mirrors the first, so the half width settled for one slope serves
            // both.
            addShape (path, Outlines::slantedBar ({ half, 0.0f }, { w - half, H }, t));
            addShape (path, Outlines::slantedBar ({ w - half, 0.0f }, { half, H }, t));
            break;
        }

        default:
            jassertfalse;  // a letter the artwork does not use
            break;
    }

    return path;
}
}

std::vector<juce::Path> wordOutlines (const juce::String& word, juce::Rectangle<float> box, const Style& style)
{
    std::vector<juce::Path> letters;
    juce::Rectangle<float> wordBounds;
    auto x = 0.0f;

    for (auto letter : word)
    {
        const auto width = baseWidth (letter) * style.widthScale;
        auto path = letterPath (letter, width, style.stroke);
        // Each letter is built with its left edge at 0 and shifted by the widths and gaps of those
        // before it.
        path.applyTransform (juce::AffineTransform::translation (x, 0.0f));
        wordBounds = letters.empty() ? path.getBounds() : wordBounds.getUnion (path.getBounds());
        letters.push_back (std::move (path));
        x += width + style.gap;
    }

    // Width and height are scaled separately, so the box's proportions also alter the strokes:
    // upright ones follow the horizontal scale, level ones the vertical scale.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                         .getTransformToFit (wordBounds, box);
    for (auto& path : letters)
        path.applyTransform (fit);

    return letters;
}
}
