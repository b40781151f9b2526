/*
 * Composes the faceplate and the update button's states as lists of coloured shapes and hands them
 * to SvgWriter. Outlines supplies the geometry and Lettering the words, and everything is placed
 * in the units of the finished picture. The wordmark is also offered as bare paths, so that other
 * drawing code can choose its box and colour.
 */
#include "VectorArtwork.h"

#include "Lettering.h"
#include "Outlines.h"
#include "Palette.h"
#include "SvgWriter.h"

namespace VectorArtwork
{
namespace
{
constexpr int circleSegments = 48;

// The border lies wholly inside outer: the hole is inset by width on each side, and its opposite
// winding leaves the middle unfilled.
juce::Path frame (juce::Rectangle<float> outer, float width)
{
    juce::Path path;
    Outlines::addShape (path, Outlines::rectangle (outer));
    Outlines::addHole (path, Outlines::rectangle (outer.reduced (width)));
    return path;
}

// Both circles use the same number of segments and the same starting angle, so their edges run
// parallel and the ring keeps an even thickness.
juce::Path ring (juce::Point<float> centre, float outerRadius, float innerRadius)
{
    juce::Path path;
    Outlines::addShape (path, Outlines::circle (centre, outerRadius, circleSegments));
    Outlines::addHole (path, Outlines::circle (centre, innerRadius, circleSegments));
    return path;
}

juce::Path hexagonalSocket (juce::Point<float> centre, float rotation)
{
    juce::Path path;
    Outlines::addShape (path, Outlines::regularPolygon (centre, 2.6f, 6, rotation));
    Outlines::addHole (path, Outlines::regularPolygon (centre, 1.6f, 6, rotation));
    return path;
}

std::vector<juce::Path> updateWord()
{
    // The gap is chosen to suit the box: letters of 41.2 plus five gaps of 2.34 make 52.9, which
    // fits into 46 at about 0.87, the same scale as 10 into 8.7. The letters are thus hardly
    // distorted. The box is centred on x = 49, the button's middle.
    return Lettering::wordOutlines ("UPDATE", { 26.0f, 10.2f, 46.0f, 8.7f }, { 1.8f, 1.0f, 2.34f });
}
}

std::vector<juce::Path> wordmark (juce::Rectangle<float> box)
{
    // At this style the word is about 52.7 wide and 10 high, so the faceplate's 132 x 25 box
    // scales it by about 2.5 both ways. Boxes of other proportions distort it.
    return Lettering::wordOutlines ("VRX", box, { 2.0f, 2.16f, 2.6f });
}

juce::String faceplateSvg()
{
    const auto white = juce::Colours::white;
    std::vector<SvgWriter::Shape> shapes;

    // The plate's edge, one unit wide, with a hairline just under its top.
    shapes.push_back ({ frame ({ 3.0f, 3.0f, 394.0f, 194.0f }, 1.0f), white });
    juce::Path hairline;
    // Spans exactly the inside of the frame, from x = 4 to 396, and leaves a gap of 2 below the
    // frame's inner edge.
    Outlines::addShape (hairline, Outlines::rectangle ({ 4.0f, 6.0f, 392.0f, 0.6f }));
    shapes.push_back ({ hairline, white });

    // A screw head near each corner; the sockets are not all turned alike.
    const juce::Point<float> screws[] { { 13.0f, 14.0f }, { 13.0f, 188.0f }, { 388.0f, 14.0f }, { 388.0f, 188.0f } };
    // Radians. A hexagon repeats after about 1.05, so 1.3 looks like a turn of about 0.25.
    const float socketTurns[] { 0.2f, 0.9f, 0.5f, 1.3f };
    for (size_t i = 0; i < std::size (screws); ++i)
    {
        // The socket's outer radius of 2.6 fits within the ring's opening of 4.0, leaving a clear
        // gap between them.
        shapes.push_back ({ ring (screws[i], 5.5f, 4.0f), white });
        shapes.push_back ({ hexagonalSocket (screws[i], socketTurns[i]), white });
    }

    for (auto& letter : wordmark ({ 130.0f, 42.0f, 132.0f, 25.0f }))
        shapes.push_back ({ letter, white });

    return SvgWriter::document (400, 200, shapes);
}

juce::String updateButtonSvg (ButtonState state)
{
    const juce::Rectangle<float> area { 0.0f, 0.0f, 98.0f, 28.0f };
    std::vector<SvgWriter::Shape> shapes;
    juce::Colour wordColour;

    // Only the over state fills the area, and there the word needs the dark colour to stand out.
    // The other two share one colour between border and word.
    if (state == ButtonState::over)
    {
        juce::Path fill;
        Outlines::addShape (fill, Outlines::rectangle (area));
        shapes.push_back ({ fill, Palette::green });
        wordColour = Palette::darkGrey;
    }
    else
    {
        wordColour = state == ButtonState::normal ? Palette::green : Palette::grey;
        shapes.push_back ({ frame (area, 2.0f), wordColour });
    }

    // The word goes in last, since in the over state the fill would otherwise cover it.
    for (auto& letter : updateWord())
        shapes.push_back ({ letter, wordColour });

    return SvgWriter::document (98, 28, shapes);
}
}
