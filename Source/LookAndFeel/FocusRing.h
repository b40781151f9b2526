#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The keyboard focus ring of the program's windows: a thin rounded outline
// in the UPDATE button's green, a few pixels outside the focused widget, so
// that it never covers the widget's own outline. The parent of the widget
// draws it over its children while the widget has the focus.
namespace FocusRing
{
inline const juce::Colour colour { 0xff4da843 };
inline constexpr int gap = 3;   // pixels between the widget and the ring

// `target` in the coordinates of `g`.
void Draw (juce::Graphics& g, juce::Rectangle<int> target);

// Draws the ring around `child` when it has the keyboard focus and is shown.
void DrawAroundFocused (juce::Graphics& g, const juce::Component& child);
}
