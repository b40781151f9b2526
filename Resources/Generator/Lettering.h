#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Our own geometric capitals, built as filled outlines so that no artwork
// depends on a font. Only the letters the artwork uses exist: A D E P R T U V X.
namespace Lettering
{
struct Style
{
    float stroke = 1.8f;      // stroke thickness for a cap height of 10
    float widthScale = 1.0f;  // wider or narrower letters
    float gap = 1.0f;         // space between letters, cap height 10
};

// One outline per letter of the word, stretched together to fill the box exactly.
std::vector<juce::Path> wordOutlines (const juce::String& word, juce::Rectangle<float> box, const Style& style);
}
