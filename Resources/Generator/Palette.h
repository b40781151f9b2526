#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's colours.
namespace Palette
{
inline const juce::Colour green { 0xff4da843 };
inline const juce::Colour darkGrey { 0xff1a1a1a };
inline const juce::Colour grey { 0xff999999 };
inline const juce::Colour track { 0xff141414 };  // red, green and blue 20
}
