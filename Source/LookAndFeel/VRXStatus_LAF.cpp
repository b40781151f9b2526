#include "LookAndFeel/VRXStatus_LAF.h"

namespace
{
// All text of the program uses this one font; where the typeface is missing
// JUCE's usual fallback applies.
juce::Font statusFont()
{
    return juce::Font (juce::FontOptions ("Century Gothic", "Regular", 13.0f));
}

const juce::Colour translucentBlack { 0xbf000000 };
}

VRXStatus_LAF::VRXStatus_LAF()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white);
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::darkgrey);
    setColour (juce::ComboBox::buttonColourId, juce::Colours::darkgrey);
    setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    setColour (juce::Label::textColourId, juce::Colours::white);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

juce::Font VRXStatus_LAF::getPopupMenuFont()
{
    return statusFont();
}

juce::Font VRXStatus_LAF::getComboBoxFont (juce::ComboBox&)
{
    return statusFont();
}

// Ignores the label's own font on purpose: every label shows the same text style.
juce::Font VRXStatus_LAF::getLabelFont (juce::Label&)
{
    return statusFont();
}

// One translucent band; the window's name and icon are not drawn.
void VRXStatus_LAF::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics& g,
                                                int width, int height, int, int,
                                                const juce::Image*, bool)
{
    g.setColour (translucentBlack);
    g.fillRect (0, 0, width, height);
}
