/*
 * Builds point lists for simple shapes and adds them to paths with a fixed winding. The shape
 * functions may return their points in either direction, since addShape and addHole both go
 * through addPolygon, which measures the direction and reverses the list where needed. A hole
 * therefore cancels the shape around it under the non-zero rule.
 */
#include "Outlines.h"

#include <algorithm>
#include <cmath>

namespace Outlines
{
namespace
{
// Shoelace sum, with the modulo closing the outline from the last point to the first. The unit
// square (0,0), (1,0), (1,1), (0,1) sums to 2 and returns +1.
float signedArea (const Polygon& points)
{
    float twiceArea = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    return twiceArea * 0.5f;
}

void addPolygon (juce::Path& path, Polygon points, bool clockwise)
{
    // Fewer than three points enclose no area, and front() below needs at least one.
    if (points.size() < 3)
        return;

    // A positive area is clockwise on screen, where y points down.
    if ((signedArea (points) > 0.0f) != clockwise)
        std::reverse (points.begin(), points.end());

    path.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);
    path.closeSubPath();
}
}

void addShape (juce::Path& path, Polygon points)
{
    addPolygon (path, std::move (points), true);
}

void addHole (juce::Path& path, Polygon points)
{
    addPolygon (path, std::move (points), false);
}

Polygon rectangle (juce::Rectangle<float> area)
{
    return { area.getTopLeft(), area.getTopRight(), area.getBottomRight(), area.getBottomLeft() };
}

// Runs along the outer arc and back along the inner one, so a single outline closes the band: 24
// segments give 50 points. The thickness must stay below both radii, and segments must be above 0
// because it divides.
Polygon ellipseBand (juce::Point<float> centre, float rx, float ry, float thickness,
                     float fromAngle, float toAngle, int segments)
{
    Polygon points;
    const auto pointAt = [centre] (float radiusX, float radiusY, float angle)
    {
        return centre + juce::Point<float> (radiusX * std::cos (angle), radiusY * std::sin (angle));
    };

    for (int i = 0; i <= segments; ++i)
        points.push_back (pointAt (rx, ry, fromAngle + (toAngle - fromAngle) * (float) i / (float) segments));

    for (int i = segments; i >= 0; --i)
        points.push_back (pointAt (rx - thickness, ry - thickness,
                                   fromAngle + (toAngle - fromAngle) * (float) i / (float) segments));
    return points;
}

Polygon circle (juce::Point<float> centre, float radius, int segments)
{
    return regularPolygon (centre, radius, segments, 0.0f);
}

Polygon regularPolygon (juce::Point<float> centre, float radius, int sides, float rotation)
{
    Polygon points;
    for (int i = 0; i < sides; ++i)
    {
        const auto angle = rotation + juce::MathConstants<float>::twoPi * (float) i / (float) sides;
        points.push_back (centre + juce::Point<float> (radius * std::cos (angle), radius * std::sin (angle)));
    }
    return points;
}

// Measures a slanted bar along the horizontal. With dx = 3, dy = 4 and thickness 2 this is 2 * 5 /
// 8 = 1.25, while an upright bar gives half its thickness. dy must not be 0.
float slantedHalfWidth (float dx, float dy, float thickness)
{
    return thickness * std::hypot (dx, dy) / (2.0f * std::abs (dy));
}

Polygon slantedBar (juce::Point<float> topCentre, juce::Point<float> bottomCentre, float thickness)
{
    const auto half = slantedHalfWidth (bottomCentre.x - topCentre.x, bottomCentre.y - topCentre.y, thickness);
    return { topCentre.translated (-half, 0.0f), topCentre.translated (half, 0.0f),
             bottomCentre.translated (half, 0.0f), bottomCentre.translated (-half, 0.0f) };
}
}
