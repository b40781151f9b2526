#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the program's text: white "Century Gothic" on transparent
// backgrounds, dark pop-up menus and combo boxes, and a translucent black
// window title bar without a title. Every user owns its own instance and
// detaches it from its components before deleting it.
class VRXStatus_LAF final : public juce::LookAndFeel_V4
{
public:
    VRXStatus_LAF();

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&,
                                     int width, int height, int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VRXStatus_LAF)
};
