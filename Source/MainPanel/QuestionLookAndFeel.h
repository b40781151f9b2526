#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How a question is drawn: a warning sign of the text's size in the column
// JUCE's layout keeps left of the text (never over it, never cut by the
// frame), the answer that is the default filled in the accent colour, and a
// ring around the answer with the keyboard focus, so that a person sees
// what Return and Space will give.
class QuestionLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    // The property a question's default answer carries.
    static constexpr const char* defaultAnswerProperty = "defaultAnswer";

    static constexpr int iconSide = 40;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
};
