// The main panel's widgets: how each is made, where it sits, how the panel paints.

#include "MainPanel/MainComponent.h"

#include "Artwork.h"
#include "MainPanel/PanelLine.h"
#include "MainPanel/ProgressBarSlider.h"
#include "LookAndFeel/FocusRing.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int busyFrameCount = 120;
constexpr int busyFrameIntervalMs = 30;
constexpr juce::int64 progressFrameCount = 129;

// The fixed layout; nothing scales with the panel's size.
const juce::Rectangle<int> infoBounds { 6, 82, 388, 20 };
const juce::Rectangle<int> deviceBounds { 6, 102, 388, 20 };
const juce::Rectangle<int> versionBounds { 6, 122, 388, 20 };
const juce::Rectangle<int> statusBounds { 6, 158, 388, 20 };
const juce::Rectangle<int> buttonBounds { 150, 136, 98, 28 };
const juce::Rectangle<int> busyBounds { 183, 119, 36, 36 };
// While the version line has words (the machine may sleep), the spinner
// shrinks into the row of the progress bar, which is hidden while it spins,
// so that it covers no word.
const juce::Rectangle<int> busyBelowTheVersionLineBounds { 192, 142, 16, 16 };
const juce::Rectangle<int> progressBounds { 60, 142, 280, 14 };
// Right of the bar, on its row: "100 %" fits with room to spare.
const juce::Rectangle<int> progressLabelBounds { 342, 139, 52, 20 };
// Two lines across the panel, where the empty version line and the spinner
// are while a unit is at work: the request at a run's end names up to three
// units (see PowerCycleWords).
const juce::Rectangle<int> messageBounds { 6, 123, 388, 34 };
// With UPDATE offered beside words that stay in view (a failure, what the
// last run left, the quiet line) the button sits lower, its focus ring still
// clear of the frame along y 196, and the words stack above it.
const juce::Rectangle<int> loweredButtonBounds { 150, 162, 98, 28 };
// The lines' full width, and where words may go: below the wordmark (which
// ends at y 67), above UPDATE's ring, or above the bottom screws when UPDATE
// is not offered.
constexpr int lineX = 6, lineWidth = 388;
constexpr int wordsBottomBesideTheButton = 162 - FocusRing::gap - 1;
constexpr int wordsBottom = 181;
const juce::Rectangle<float> faceplateArea { 3.0f, 0.0f, 394.0f, 200.0f };

const juce::Colour panelFill { 0xbf000000 };

// A document that does not parse gives no drawable.
std::unique_ptr<juce::Drawable> drawableFromSvg (Artwork::Data svg)
{
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (svg.bytes), (int) svg.size));
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

// Through the image cache, so that every panel shares one decoded strip.
juce::Image imageFromPng (Artwork::Data png)
{
    return juce::ImageCache::getFromMemory (png.bytes, (int) png.size);
}
}

void MainComponent::SetUpPanelLabel (juce::Label& label)
{
    // The look-and-feel's own font replaces this one when the label is drawn.
    label.setFont (juce::Font (juce::FontOptions (15.0f, juce::Font::plain)));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setLookAndFeel (statusLookAndFeel.get());
    // The lines lie over the UPDATE button (the empty version line always):
    // clicks go through them to whatever is beneath.
    label.setInterceptsMouseClicks (false, false);
}

// The children are added in this order, so a later one lies in front of an
// earlier one where they overlap.
void MainComponent::CreateWidgets()
{
    statusLookAndFeel = std::make_unique<VRXStatus_LAF>();

    panelDrawable = drawableFromSvg (Artwork::faceplateSvg());
    if (panelDrawable != nullptr)
        panelDrawable->replaceColour (juce::Colours::black, juce::Colours::white);
    updateNormalImage = drawableFromSvg (Artwork::updateNormalSvg());
    updateHoverImage = drawableFromSvg (Artwork::updateOverSvg());
    updateDisabledImage = drawableFromSvg (Artwork::updateDisabledSvg());

    // ImageRaw: each picture at its own size and place, without a button shape.
    updateAllButton = std::make_unique<juce::DrawableButton> ("updateAllButton", juce::DrawableButton::ImageRaw);
    addAndMakeVisible (*updateAllButton);

    infoLabel = std::make_unique<PanelLine> ("infoLabel", UpdateEngine::InstalledVersionText(), PanelLine::Changes::silent);
    addAndMakeVisible (*infoLabel);
    SetUpPanelLabel (*infoLabel);

    // Setting the interval starts the timer; hiding the spinner stops it again.
    busyAnimation = std::make_unique<FilmstripAnimation>();
    addAndMakeVisible (*busyAnimation);
    busyAnimation->setFilmstrip (imageFromPng (Artwork::spinnerPng()), busyFrameCount);
    busyAnimation->setFrameInterval (busyFrameIntervalMs);
    busyAnimation->setBounds (busyBounds);
    busyAnimation->setVisible (false);

    progressLookAndFeel = std::make_unique<LightweightFilmstrip_LAF>();
    progressLookAndFeel->setFilmstrip (imageFromPng (Artwork::progressBarPng()), progressFrameCount, 0);

    // Drawn from the strip at half its frame size; it takes no clicks, so it cannot be dragged.
    progressSlider = std::make_unique<ProgressBarSlider> ("Progress Bar");
    addAndMakeVisible (*progressSlider);
    progressSlider->setLookAndFeel (progressLookAndFeel.get());
    progressSlider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    progressSlider->setRange (0.0, 1.0, 0.0);
    progressSlider->setTopLeftPosition (progressBounds.getPosition());
    progressSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 50, 14);
    progressSlider->setSize (progressLookAndFeel->getFrameWidth() / 2, progressLookAndFeel->getFrameHeight() / 2);
    progressSlider->setValue (0.0, juce::sendNotificationAsync);
    progressSlider->setVisible (false);

    // The bar's value in words, for the eye; a screen reader has it as the
    // bar's own value, so it is not read a second time.
    progressLabel = std::make_unique<juce::Label> ("progressLabel", progressSlider->getTextFromValue (0.0));
    addAndMakeVisible (*progressLabel);
    SetUpPanelLabel (*progressLabel);
    progressLabel->setJustificationType (juce::Justification::centredLeft);
    progressLabel->setAccessible (false);
    progressLabel->setBounds (progressLabelBounds);
    progressLabel->setVisible (false);

    deviceLabel = std::make_unique<PanelLine> ("deviceLabel", juce::String(), PanelLine::Changes::announced);
    addAndMakeVisible (*deviceLabel);
    SetUpPanelLabel (*deviceLabel);
    deviceLabel->setVisible (false);

    versionLabel = std::make_unique<PanelLine> ("versionLabel", juce::String(), PanelLine::Changes::silent);
    addAndMakeVisible (*versionLabel);
    SetUpPanelLabel (*versionLabel);

    updateAllButton->addListener (this);
    setUpdateButtonState (true, true);

    statusLabel = std::make_unique<PanelLine> ("statusLabel", juce::String(), PanelLine::Changes::announced);
    addAndMakeVisible (*statusLabel);
    SetUpPanelLabel (*statusLabel);
    statusLabel->setVisible (false);

    messageLabel = std::make_unique<PanelLine> ("messageLabel", juce::String(), PanelLine::Changes::announced);
    addAndMakeVisible (*messageLabel);
    SetUpPanelLabel (*messageLabel);
    messageLabel->setVisible (false);

    messageLabel->setText ({}, juce::dontSendNotification);
    statusLabel->setText ({}, juce::dontSendNotification);
    messageLabel->setVisible (false);
    statusLabel->setVisible (false);
}

// The button copies the pictures, so the panel keeps its own for the next call.
void MainComponent::setUpdateButtonState (bool enabled, bool visible)
{
    updateAllButton->setImages (updateNormalImage.get(), updateHoverImage.get(), updateHoverImage.get(),
                                updateDisabledImage.get(),
                                updateNormalImage.get(), updateHoverImage.get(), updateHoverImage.get(),
                                updateDisabledImage.get());
    updateAllButton->setEnabled (enabled);
    updateAllButton->setVisible (visible);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelFill);

    if (panelDrawable != nullptr)
        panelDrawable->drawWithin (g, faceplateArea, juce::RectanglePlacement::centred, 1.0f);
}

void MainComponent::resized()
{
    progressSlider->setBounds (progressBounds);
    progressLabel->setBounds (progressLabelBounds);
    PlaceLines();
}

namespace
{
// How the lines stack, tried in this order until the words fit: the first
// two keep the information lines in their places, the others move them up
// towards the wordmark and close the gaps between the lines.
struct Stacking
{
    int infoY, upperHeight;   // the information and device lines
    int padding;              // added to the height each lower line needs
};
constexpr Stacking stackings[] { { 82, 20, 5 }, { 82, 20, 2 }, { 72, 17, 2 }, { 70, 15, 0 } };
}

// While a unit is at work the lines keep their rows: the version line, the
// spinner or the bar, the status line. Otherwise the lines that have words
// below the device line stack under it at full width, each as tall as its
// words wrap to; UPDATE, when offered beside them, goes below them. Where
// they do not fit the lines close up, then the quiet line, then the advice,
// then the failure give up a line of text each (the rest ends in an ellipsis,
// the whole being the line's tooltip) until they do.
void MainComponent::PlaceLines()
{
    auto& info = static_cast<PanelLine&> (*infoLabel);
    auto& device = static_cast<PanelLine&> (*deviceLabel);
    auto& version = static_cast<PanelLine&> (*versionLabel);
    auto& status = static_cast<PanelLine&> (*statusLabel);
    auto& message = static_cast<PanelLine&> (*messageLabel);
    const auto says = [] (juce::Label& line) { return line.isVisible() && line.getText().trim().isNotEmpty(); };

    const bool versionLineSays = says (version);
    busyAnimation->setBounds (versionLineSays ? busyBelowTheVersionLineBounds : busyBounds);

    const bool offered = updateAllButton->isVisible();
    const bool atWork = busyAnimation->isVisible() || progressSlider->isVisible();
    std::vector<PanelLine*> lower;
    if (! atWork)
    {
        if (versionLineSays)
            lower.push_back (&version);
        // Beside UPDATE the failure comes first and what to do next below it;
        // without it the request to power-cycle comes before what was left out.
        PanelLine* const order[] { offered ? &status : &message, offered ? &message : &status };
        for (PanelLine* line : order)
            if (says (*line))
                lower.push_back (line);
    }

    // The device line takes a second row for words that need it (a unit's
    // interrupted update, say), and gives it up last.
    const int deviceLines = atWork ? 1 : juce::jlimit (1, 2, device.LinesNeeded (lineWidth));

    juce::Rectangle<int> button = buttonBounds;
    info.setBounds (infoBounds);
    device.setBounds (deviceBounds);
    version.setBounds (versionBounds);
    status.setBounds (statusBounds);
    message.setBounds (messageBounds);

    if (! lower.empty() || deviceLines > 1)
    {
        if (offered)
            button = loweredButtonBounds;
        const int bottom = offered ? wordsBottomBesideTheButton : wordsBottom;
        // The lower lines, then the device line: each one's rows of text.
        std::vector<PanelLine*> stacked = lower;
        std::vector<int> lines;
        for (PanelLine* line : lower)
            lines.push_back (juce::jlimit (1, 3, line->LinesNeeded (lineWidth)));
        const size_t deviceAt = stacked.size();
        stacked.push_back (&device);
        lines.push_back (deviceLines);

        // The order in which lines give up a row of text, as `stacked` holds them.
        std::vector<size_t> givingUp;
        for (PanelLine* first : { &version, &message, &status, &device })
            for (size_t i = 0; i < stacked.size(); ++i)
                if (stacked[i] == first)
                    givingUp.push_back (i);

        const auto deviceHeight = [&] (const Stacking& stacking) {
            return lines[deviceAt] > 1 ? std::max (stacking.upperHeight, device.HeightFor (lines[deviceAt]))
                                       : stacking.upperHeight;
        };
        for (;;)
        {
            const Stacking* chosen = nullptr;
            for (const Stacking& stacking : stackings)
            {
                int y = stacking.infoY + stacking.upperHeight + deviceHeight (stacking);
                for (size_t i = 0; i < lower.size(); ++i)
                    y += lower[i]->HeightFor (lines[i]) + stacking.padding;
                if (y <= bottom)
                {
                    chosen = &stacking;
                    break;
                }
            }
            if (chosen == nullptr)
            {
                const auto shorter = std::find_if (givingUp.begin(), givingUp.end(), [&lines] (size_t i) { return lines[i] > 1; });
                if (shorter != givingUp.end())
                {
                    --lines[*shorter];
                    continue;
                }
                chosen = &stackings[std::size (stackings) - 1];   // one row each: the tightest
            }
            info.setBounds (lineX, chosen->infoY, lineWidth, chosen->upperHeight);
            device.setBounds (lineX, chosen->infoY + chosen->upperHeight, lineWidth, deviceHeight (*chosen));
            int y = chosen->infoY + chosen->upperHeight + deviceHeight (*chosen);
            for (size_t i = 0; i < lower.size(); ++i)
            {
                const int height = lower[i]->HeightFor (lines[i]) + chosen->padding;
                lower[i]->setBounds (lineX, y, lineWidth, height);
                y += height;
            }
            break;
        }
    }

    // The ring lies outside the button, where moving the button repaints nothing.
    const auto old = updateAllButton->getBounds();
    if (old != button)
    {
        updateAllButton->setBounds (button);
        repaint (old.expanded (FocusRing::gap + 1));
        repaint (button.expanded (FocusRing::gap + 1));
    }
}
