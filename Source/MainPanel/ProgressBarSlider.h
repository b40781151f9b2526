#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's progress bar: a slider drawn by its look-and-feel that only the
// program moves. It takes no clicks and no keyboard focus, and a screen
// reader reads it as a progress bar whose value it cannot change, in percent.
class ProgressBarSlider final : public juce::Slider
{
public:
    explicit ProgressBarSlider (const juce::String& name);

    juce::String getTextFromValue (double value) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressBarSlider)
};
