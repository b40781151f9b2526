#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Writes filled paths as an SVG document: one <path> element per shape,
// absolute coordinates, non-zero fill.
namespace SvgWriter
{
struct Shape
{
    juce::Path path;
    juce::Colour colour;
};

juce::String document (int width, int height, const std::vector<Shape>& shapes);
juce::String pathData (const juce::Path& path);
juce::String colourText (juce::Colour colour);
}
