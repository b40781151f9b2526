#include "MainPanel/PanelLine.h"

#include "MainPanel/ScreenReader.h"

#include <cmath>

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
    // A cut line's whole words come first, before what the tooltip adds.
    const juce::String whole = IsCut() ? getText().trim() : juce::String();
    const juce::String own = tooltipSource ? tooltipSource() : juce::Label::getTooltip();
    if (whole.isEmpty() || own.isEmpty())
        return whole.isEmpty() ? own : whole;
    return whole + "\n\n" + own;
}

namespace
{
// The words laid out at the font's own size, wrapped at `width`.
juce::TextLayout LaidOut (const juce::String& text, const juce::Font& font, float width, juce::Justification justification)
{
    juce::AttributedString words (PanelLine::KeptTogether (text));
    words.setFont (font);
    words.setJustification (justification);
    words.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (words, width);
    return layout;
}

int LinesOf (const juce::String& text, const juce::Font& font, float width)
{
    return LaidOut (text, font, width, juce::Justification::centred).getNumLines();
}

juce::Rectangle<float> TextArea (juce::Label& label)
{
    return label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
}
}

// A firmware version stays on one line: "2.0.1 (build 3)" is not broken
// after "(build". Nor is a word joined by hyphens, a unit's UID above all:
// "VRX-A008-0001" is never split after "VRX-" (a non-breaking hyphen, which
// draws as the hyphen does).
juce::String PanelLine::KeptTogether (const juce::String& text)
{
    const juce::String noBreak = juce::String::charToString (juce::juce_wchar (0x00a0));
    juce::String kept = text.replace (" (build ", noBreak + "(build" + noBreak);
    juce::String joined;
    juce::juce_wchar before = 0;
    for (auto at = kept.getCharPointer(); ! at.isEmpty(); ++at)
    {
        const juce::juce_wchar c = *at;
        const bool joins = c == '-' && juce::CharacterFunctions::isLetterOrDigit (before)
                        && juce::CharacterFunctions::isLetterOrDigit (*(at + 1));
        joined += juce::String::charToString (joins ? juce::juce_wchar (0x2011) : c);
        before = c;
    }
    return joined;
}

juce::String PanelLine::Fitted (juce::Rectangle<float> area, const juce::Font& font)
{
    const juce::String text = getText().trim();
    const int room = std::max (1, int (area.getHeight() / font.getHeight()));
    if (LinesOf (text, font, area.getWidth()) <= room)
        return text;
    // Word by word from the end, until the rest and the ellipsis fit.
    // Three dots, as JUCE cuts text: every font has them.
    const juce::String ellipsis = "...";
    juce::String kept = text;
    while (kept.containsChar (' '))
    {
        kept = kept.upToLastOccurrenceOf (" ", false, false).trimEnd();
        if (LinesOf (kept + ellipsis, font, area.getWidth()) <= room)
            return kept + ellipsis;
    }
    return ellipsis;
}

bool PanelLine::IsCut()
{
    return Fitted (TextArea (*this), getLookAndFeel().getLabelFont (*this)) != getText().trim();
}

int PanelLine::LinesNeeded (int width)
{
    const juce::String text = getText().trim();
    if (text.isEmpty())
        return 0;
    const auto border = getLookAndFeel().getLabelBorderSize (*this);
    return LinesOf (text, getLookAndFeel().getLabelFont (*this), float (width - border.getLeftAndRight()));
}

int PanelLine::HeightFor (int lines)
{
    const float font = getLookAndFeel().getLabelFont (*this).getHeight();
    return int (std::ceil (font * float (lines))) + getLookAndFeel().getLabelBorderSize (*this).getTopAndBottom();
}

void PanelLine::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));
    const juce::Font font = getLookAndFeel().getLabelFont (*this);
    const auto area = TextArea (*this);
    juce::AttributedString words (KeptTogether (Fitted (area, font)));
    words.setFont (font);
    words.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    words.setJustification (getJustificationType());
    words.setWordWrap (juce::AttributedString::byWord);
    // TextLayout places the block of lines in the area by the justification.
    words.draw (g, area);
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
