/*
 * Strokes a rounded outline around a widget, using the widget's bounds in its parent's
 * coordinates.
 */
#include "LookAndFeel/FocusRing.h"

void FocusRing::Draw (juce::Graphics& g, juce::Rectangle<int> target)
{
    g.setColour (colour);
    // Taking back half the 1.5 stroke puts the ring 1.5 to 3 pixels outside the target.
    g.drawRoundedRectangle (target.expanded (gap).toFloat().reduced (0.75f), 4.0f, 1.5f);
}

void FocusRing::DrawAroundFocused (juce::Graphics& g, const juce::Component& child)
{
    if (child.isShowing() && child.hasKeyboardFocus (false))
        Draw (g, child.getBounds());
}
