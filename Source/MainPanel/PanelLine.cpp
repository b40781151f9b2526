/*
 * Lets screen readers read a panel line as static text and hear its changes. Text and visibility
 * changes on an announced line post an asynchronous update, which speaks the line if what it shows
 * differs from what was last recorded. Silent lines can still be read but post nothing.
 */
#include "MainPanel/PanelLine.h"

#include "MainPanel/ScreenReader.h"

namespace
{
class PanelLineAccessibility final : public juce::AccessibilityHandler
{
public:
    // The base is built before the line member, so TextValue is given the parameter.
    explicit PanelLineAccessibility (PanelLine& lineToRead)
        : juce::AccessibilityHandler (lineToRead, juce::AccessibilityRole::staticText, {},
                                      { std::make_unique<TextValue> (lineToRead) }),
          line (lineToRead)
    {
    }

    juce::String getTitle() const override { return line.getText().trim(); }
    juce::String getHelp() const override { return line.getTooltip(); }

    // An empty line has nothing to read.
    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState();
        return line.getText().trim().isEmpty() ? state.withIgnored() : state;
    }

private:
    class TextValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit TextValue (PanelLine& lineToRead) : line (lineToRead) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return line.getText().trim(); }
        void setValueAsString (const juce::String&) override {}

    private:
        PanelLine& line;
    };

    PanelLine& line;
};
}

PanelLine::PanelLine (const juce::String& name, const juce::String& text, Changes lineChanges)
    : juce::Label (name, text), changes (lineChanges)
{
}

PanelLine::~PanelLine()
{
    // A posted update must not reach a line that is being destroyed.
    cancelPendingUpdate();
}

void PanelLine::SetTooltipSource (std::function<juce::String()> source)
{
    tooltipSource = std::move (source);
}

juce::String PanelLine::getTooltip()
{
    // The source runs at each call, so its text is never stored here; without one, the label's own
    // tooltip serves.
    return tooltipSource ? tooltipSource() : juce::Label::getTooltip();
}

std::unique_ptr<juce::AccessibilityHandler> PanelLine::createAccessibilityHandler()
{
    return std::make_unique<PanelLineAccessibility> (*this);
}

void PanelLine::textWasChanged()
{
    if (changes == Changes::announced)
        triggerAsyncUpdate();
}

void PanelLine::visibilityChanged()
{
    juce::Label::visibilityChanged();
    if (changes == Changes::announced)
        triggerAsyncUpdate();
}

// The engine often empties a line, fills it and shows it in one go: only
// what the line shows at the end of that is worth saying.
void PanelLine::handleAsyncUpdate()
{
    const auto shown = isVisible() ? getText().trim() : juce::String();
    if (shown == announced)
        return;
    // Recorded even when empty: "Programming..." hidden and shown again before the update runs
    // stays unspoken, but if an update runs while it is hidden, the same text is spoken again.
    announced = shown;
    if (shown.isNotEmpty())
        ScreenReader::Announce (shown);
}
