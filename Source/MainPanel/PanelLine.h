#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One of the panel's lines of text. A screen reader reads it as static text
// whose name is what it shows, and passes over it while it is empty. A line
// that announces its changes tells the screen reader each new text it shows
// once the message thread is done changing it (a text set while the line is
// hidden is announced when the line is shown). Its tooltip, when it has one,
// is asked for each time it is shown, so it is never out of date. Its words
// keep the look-and-feel's size: they wrap onto as many lines as the line's
// height holds, and what does not fit then ends in an ellipsis, the whole
// text leading the tooltip (and a screen reader's help) while it is cut.
class PanelLine final : public juce::Label,
                        private juce::AsyncUpdater
{
public:
    enum class Changes
    {
        silent,
        announced
    };

    PanelLine (const juce::String& name, const juce::String& text, Changes changes);
    ~PanelLine() override;

    void SetTooltipSource (std::function<juce::String()> source);
    juce::String getTooltip() override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void paint (juce::Graphics&) override;

    // True when the words do not all fit, at their size, in the line's bounds.
    bool IsCut();

    // The words as they are laid out: a firmware version and a word joined
    // by hyphens (a unit's UID) are never broken across lines.
    static juce::String KeptTogether (const juce::String& text);

    // The lines of text the words take, wrapped in a line `width` wide, and
    // the height a line of `lines` lines of text needs, at the words' size.
    int LinesNeeded (int width);
    int HeightFor (int lines);

protected:
    void textWasChanged() override;
    void visibilityChanged() override;

private:
    void handleAsyncUpdate() override;
    // The words as shown: the text, or as much of it as fits and an ellipsis.
    juce::String Fitted (juce::Rectangle<float> area, const juce::Font& font);

    const Changes changes;
    juce::String announced;   // what the line showed when last looked at; empty while hidden
    std::function<juce::String()> tooltipSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLine)
};
