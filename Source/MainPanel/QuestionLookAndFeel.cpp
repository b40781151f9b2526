/*
 * Draws a question's box and its buttons in place of JUCE's own look. The box is painted from back
 * to front: background, frame, warning sign, then the text beside it. Buttons keep the V4 drawing,
 * with another fill for the one whose properties mark it as the default and a ring added on top
 * for the focused one.
 */
#include "MainPanel/QuestionLookAndFeel.h"

namespace
{
const juce::Colour accent { 0xff4da843 };    // the panel's green
const juce::Colour warning { 0xffffb020 };

bool IsDefault (const juce::Button& button)
{
    // A button that never had the property set gives an empty value, which reads as false.
    return bool (button.getProperties()[QuestionLookAndFeel::defaultAnswerProperty]);
}
}

void QuestionLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                        juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1);

    // JUCE lays the text out 80 pixels in from the left when there is an
    // icon, from 30 pixels down: the sign sits in that column, at the text's top.
    constexpr int iconColumn = 80, textTop = 30;
    // Without an icon the text starts from the left edge, as no column is kept free.
    int textLeft = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // Centred in the column: (80 - 40) / 2 = 20, so the sign spans 20 to 60 across and 30 to
        // 70 down.
        const auto area = juce::Rectangle<float> (float ((iconColumn - iconSide) / 2), float (textTop), float (iconSide),
                                                  float (iconSide));
        juce::Path sign;
        sign.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        g.setColour (warning);
        g.fillPath (sign.createPathWithRoundedCorners (4.0f));
        g.setColour (juce::Colours::black);
        g.setFont (juce::FontOptions (float (iconSide) * 0.6f, juce::Font::bold));
        // A quarter of the side, 10 pixels, is taken off the top, so the mark is centred lower,
        // where the triangle is wide enough to hold it.
        g.drawText ("!", area.withTrimmedTop (float (iconSide) * 0.25f).toNearestInt(), juce::Justification::centred, false);
        textLeft = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textLeft, textTop, bounds.getWidth() - textLeft - 16,
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

void QuestionLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                                bool highlighted, bool down)
{
    // The default answer is filled in the accent colour; the others keep theirs.
    LookAndFeel_V4::drawButtonBackground (g, button, IsDefault (button) ? accent.darker (0.35f) : background, highlighted,
                                          down);
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (juce::Colours::white);
        // Drawn in by 1.5 pixels, the 2 pixel line covers 0.5 to 2.5 pixels from the edge and is
        // not clipped by the button's bounds.
        g.drawRoundedRectangle (button.getLocalBounds().toFloat().reduced (1.5f), 4.0f, 2.0f);
    }
}
