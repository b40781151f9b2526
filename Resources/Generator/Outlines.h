#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Filled outlines built from straight edges only, so that the artwork comes
// out as plain polygons. Shapes are added clockwise (in y-down coordinates)
// and holes anticlockwise, which keeps overlapping parts of one path filled
// under the non-zero winding rule.
namespace Outlines
{
using Polygon = std::vector<juce::Point<float>>;

void addShape (juce::Path& path, Polygon points);
void addHole (juce::Path& path, Polygon points);

Polygon rectangle (juce::Rectangle<float> area);

// A band of the given thickness inside the ellipse (centre, rx, ry), from one
// angle to another (radians; 0 points right, pi/2 points down).
Polygon ellipseBand (juce::Point<float> centre, float rx, float ry, float thickness,
                     float fromAngle, float toAngle, int segments);

Polygon circle (juce::Point<float> centre, float radius, int segments);
Polygon regularPolygon (juce::Point<float> centre, float radius, int sides, float rotation);

// A bar between two points on horizontal lines with flat, horizontal ends.
Polygon slantedBar (juce::Point<float> topCentre, juce::Point<float> bottomCentre, float thickness);

// Half the horizontal width of a bar of this thickness running dx across and dy down.
float slantedHalfWidth (float dx, float dy, float thickness);
}
