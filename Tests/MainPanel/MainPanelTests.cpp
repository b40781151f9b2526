// The main panel as built: what it paints where, its fixed layout, its
// widgets' initial state ("Looking for VRX units...", until the first scan)
// and the pictures of the UPDATE button. The panels here sit over a client
// that reports nothing, and nothing delivers the worker's snapshots, so no
// scan summary changes the widgets as the panel first shows them.

#include "MainPanel/MainComponent.h"

#include "Artwork.h"
#include "Support/PixelTestSupport.h"
#include "Support/QuietUpdateClient.h"
#include "Update/PowerCycleWords.h"

#include <set>

namespace
{
using PixelTest::argbAt;
using PixelTest::argbOf;

struct WidgetPlace
{
    const char* name;
    juce::Rectangle<int> bounds;
    bool visible;
};

// Every widget of a freshly built panel; the spinner has no name.
const WidgetPlace freshPanel[] {
    { "updateAllButton", { 150, 136, 98, 28 }, false },
    { "infoLabel", { 6, 82, 388, 20 }, true },
    { "", { 183, 119, 36, 36 }, false },
    { "Progress Bar", { 60, 142, 280, 14 }, false },
    { "progressLabel", { 342, 139, 52, 20 }, false },
    { "deviceLabel", { 6, 102, 388, 20 }, true },
    { "versionLabel", { 6, 122, 388, 20 }, true },
    { "statusLabel", { 6, 158, 388, 20 }, false },
    { "messageLabel", { 6, 123, 388, 34 }, false },
};

juce::Button& updateButton (MainComponent& panel)
{
    return *PixelTest::findChild<juce::Button> (panel, "updateAllButton");
}

juce::Slider& progressBar (MainComponent& panel)
{
    return *PixelTest::findChild<juce::Slider> (panel, "Progress Bar");
}

FilmstripAnimation& spinner (MainComponent& panel)
{
    return *PixelTest::findChildOfType<FilmstripAnimation> (panel);
}

// The children in the order they were added: later ones lie in front.
TEST (MainPanel, StacksItsWidgetsInTheirOrder)
{
    MainComponent panel { QuietUpdateClient::Create };
    ASSERT_EQ (panel.getNumChildComponents(), (int) std::size (freshPanel));

    for (int i = 0; i < panel.getNumChildComponents(); ++i)
        EXPECT_EQ (panel.getChildComponent (i)->getName(), freshPanel[i].name) << "child " << i;

    EXPECT_EQ (panel.getChildComponent (2), &spinner (panel));
}

class MainPanelLayout : public testing::TestWithParam<juce::Rectangle<int>> {};

// Nothing scales: a larger panel keeps every widget where a 400 x 200 one has it.
TEST_P (MainPanelLayout, KeepsEveryWidgetAtItsFixedBounds)
{
    MainComponent panel { QuietUpdateClient::Create };
    panel.setSize (GetParam().getWidth(), GetParam().getHeight());

    for (int i = 0; i < panel.getNumChildComponents(); ++i)
    {
        const auto* child = panel.getChildComponent (i);
        EXPECT_EQ (child->getBounds(), freshPanel[i].bounds) << child->getName();
        EXPECT_EQ (child->isVisible(), freshPanel[i].visible) << child->getName();
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, MainPanelLayout, testing::Values (juce::Rectangle<int> (400, 200),
                                                                   juce::Rectangle<int> (800, 400)));

TEST (MainPanel, StartsWithTheVersionLineAndAStoppedSpinnerAndProgressBar)
{
    MainComponent panel { QuietUpdateClient::Create };
    EXPECT_EQ (panel.getWidth(), 400);
    EXPECT_EQ (panel.getHeight(), 200);
    EXPECT_FALSE (panel.isOpaque());

    EXPECT_EQ (PixelTest::findChild<juce::Label> (panel, "infoLabel")->getText(), "Installs FW version 2.0.1 (build 3)");
    EXPECT_EQ (PixelTest::findChild<juce::Label> (panel, "deviceLabel")->getText(), MainComponent::lookingForUnits);
    for (auto* name : { "versionLabel", "statusLabel", "messageLabel" })
        EXPECT_TRUE (PixelTest::findChild<juce::Label> (panel, name)->getText().isEmpty()) << name;

    // Nothing to update before a unit is found.
    EXPECT_FALSE (updateButton (panel).isEnabled());
    EXPECT_FALSE (updateButton (panel).isVisible());
    EXPECT_FALSE (spinner (panel).isTimerRunning());
    EXPECT_EQ (spinner (panel).getCurrentFrame(), 0);
    EXPECT_EQ (progressBar (panel).getValue(), 0.0);

    // Shown, the bar still takes no click: nobody can drag it.
    panel.setVisible (true);
    progressBar (panel).setVisible (true);
    EXPECT_EQ (panel.getComponentAt (80, 149), &panel);
    EXPECT_FALSE (progressBar (panel).getWantsKeyboardFocus());
}

TEST (MainPanel, PaintsTheFaceplateOverTheTranslucentFill)
{
    MainComponent panel { QuietUpdateClient::Create };
    const auto image = PixelTest::snapshot (panel);

    // The plate's one-unit border from (3, 3) to (397, 197) and the fill just inside it.
    for (auto [x, y] : { std::pair { 3, 100 }, { 396, 100 }, { 200, 3 }, { 200, 196 } })
        EXPECT_EQ (argbAt (image, x, y), "#FFFFFFFF") << x << ", " << y;
    for (auto [x, y] : { std::pair { 5, 100 }, { 394, 100 }, { 200, 195 }, { 1, 1 } })
        EXPECT_EQ (argbAt (image, x, y), argbOf (PixelTest::panelFill)) << x << ", " << y;

    // The top-left screw head: a bright ring around a dark gap.
    EXPECT_TRUE (PixelTest::isWhiteText (image.getPixelAt (17, 14))) << argbAt (image, 17, 14);
    EXPECT_LT (image.getPixelAt (16, 14).getBrightness(), 0.4f) << argbAt (image, 16, 14);

    // The wordmark fills its box and stays inside it.
    const auto wordmark = PixelTest::boundsOfPixels (image, { 20, 20, 360, 55 }, PixelTest::isWhiteText);
    EXPECT_TRUE (juce::Rectangle<int> (130, 42, 132, 25).contains (wordmark)) << wordmark.toString();
    EXPECT_GT (wordmark.getWidth(), 125);
}

TEST (MainPanel, KeepsTheFillAndFaceplateInPlaceWhenLarger)
{
    MainComponent panel { QuietUpdateClient::Create };
    panel.setSize (800, 400);
    const auto image = PixelTest::snapshot (panel);

    for (auto [x, y] : { std::pair { 600, 100 }, { 799, 399 }, { 200, 300 } })
        EXPECT_EQ (argbAt (image, x, y), argbOf (PixelTest::panelFill)) << x << ", " << y;
    EXPECT_EQ (argbAt (image, 396, 100), "#FFFFFFFF");
    EXPECT_EQ (argbAt (image, 200, 196), "#FFFFFFFF");
}

TEST (MainPanel, ShowsTheInstalledVersionInWhiteOnTheFirstLine)
{
    MainComponent panel { QuietUpdateClient::Create };
    const auto image = PixelTest::snapshot (panel);

    // The only white text between the wordmark and the device line.
    const juce::Rectangle<int> between { 5, 70, 390, 32 };
    const auto text = PixelTest::boundsOfPixels (image, between, PixelTest::isWhiteInk);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_FALSE (PixelTest::boundsOfPixels (image, between, PixelTest::isWhiteText).isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (6, 82, 388, 20).contains (text)) << text.toString();
    EXPECT_NEAR (text.getCentreX(), 200, 3);
    EXPECT_GT (text.getWidth(), 100);
}

// The end of a run, UPDATE hidden: the request to power-cycle, with as many
// names as it ever gives, fits the message line's lines at full width,
// unsqueezed; it lies whole inside its line, and so does the status line
// below it.
TEST (MainPanel, ShowsAPowerCycleRequestWholeAboveTheStatusLine)
{
    MainComponent panel { QuietUpdateClient::Create };
    auto& device = *PixelTest::findChild<juce::Label> (panel, "deviceLabel");
    auto& message = *PixelTest::findChild<juce::Label> (panel, "messageLabel");
    auto& status = *PixelTest::findChild<juce::Label> (panel, "statusLabel");
    const juce::String request = PowerCycleWords::Request ({ "VRX-A008-0001", "VRX-A016-0003", "VRX-A116-0004" },
                                                           PowerCycleWords::Starts::NewFirmware);
    ASSERT_TRUE (request.contains ("VRX-A116-0004")) << "three units are named";
    device.setText ("3 of 4 units updated.", juce::dontSendNotification);
    message.setText (request, juce::dontSendNotification);
    message.setVisible (true);
    status.setText ("VRX-A108-0005 is in use by another application.", juce::dontSendNotification);
    status.setVisible (true);

    // The label draws as many lines as its height holds, squeezing the text
    // only when it needs more.
    auto& look = message.getLookAndFeel();
    const juce::Font font = look.getLabelFont (message);
    const auto area = look.getLabelBorderSize (message).subtractedFrom (message.getLocalBounds());
    const int linesHeld = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    juce::GlyphArrangement unsqueezed;
    unsqueezed.addJustifiedText (font, request, 0.0f, 0.0f, (float) area.getWidth(), juce::Justification::centred);
    std::set<float> baselines;
    for (int i = 0; i < unsqueezed.getNumGlyphs(); ++i)
        baselines.insert (unsqueezed.getGlyph (i).getBaselineY());
    EXPECT_EQ (linesHeld, 2);
    EXPECT_LE ((int) baselines.size(), linesHeld) << request;

    const auto image = PixelTest::snapshot (panel);
    const auto ink = [&image] (const juce::Label& line) {
        return PixelTest::boundsOfPixels (image, line.getBounds().expanded (0, 4), PixelTest::isWhiteInk);
    };
    for (const juce::Label* line : { &device, &message, &status })
    {
        SCOPED_TRACE (line->getName());
        const auto text = ink (*line);
        ASSERT_FALSE (text.isEmpty());
        EXPECT_TRUE (line->getBounds().reduced (0, 1).contains (text)) << text.toString() << " in " << line->getBounds().toString();
    }
    EXPECT_GT (ink (message).getHeight(), (int) font.getHeight()) << "two lines";
    EXPECT_LT (ink (device).getBottom(), ink (message).getY());
    EXPECT_LT (ink (message).getBottom(), ink (status).getY());

    // For a person to look at.
    const juce::File folder (VRX_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("power-cycle-request.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}

// The button's pictures are drawn at their own size at (150, 136)-(248, 164).
struct ButtonPicture
{
    const char* state;
    juce::Colour outline;
    juce::Colour inside;  // a pixel between the outline and the word
};

class MainPanelButton : public testing::TestWithParam<ButtonPicture> {};

TEST_P (MainPanelButton, ShowsThePictureOfItsState)
{
    const auto& c = GetParam();
    MainComponent panel { QuietUpdateClient::Create };
    const juce::String state (c.state);
    PixelTest::findChild<juce::Label> (panel, "deviceLabel")->setVisible (false);
    panel.setUpdateButtonState (state != "disabled", true);
    if (state == "disabled")
        panel.setUpdateButtonState (false, true);
    else if (state == "over")
        updateButton (panel).setState (juce::Button::buttonOver);

    const auto image = PixelTest::snapshot (panel);
    for (auto [x, y] : { std::pair { 150, 136 }, { 247, 136 }, { 150, 163 }, { 247, 163 },
                         { 199, 137 }, { 151, 150 }, { 246, 150 }, { 199, 162 } })
        EXPECT_TRUE (PixelTest::isNear (image.getPixelAt (x, y), c.outline))
            << c.state << " at " << x << ", " << y << ": " << argbAt (image, x, y);

    EXPECT_EQ (argbAt (image, 160, 150), argbOf (c.inside)) << c.state;
    EXPECT_EQ (argbAt (image, 149, 150), argbOf (PixelTest::panelFill));
    EXPECT_EQ (argbAt (image, 248, 150), argbOf (PixelTest::panelFill));

    // The word sits in the middle of the picture, in the outline's colour unless highlighted.
    const auto wordColour = state == "over" ? juce::Colour (0xff1a1a1a) : c.outline;
    const auto word = PixelTest::boundsOfPixels (image, { 152, 138, 94, 24 },
                                                 [&] (juce::Colour p) { return p == wordColour; });
    EXPECT_TRUE (juce::Rectangle<int> (176, 146, 46, 9).expanded (1).contains (word)) << c.state << ": " << word.toString();
}

INSTANTIATE_TEST_SUITE_P (States, MainPanelButton, testing::Values (
    ButtonPicture { "normal", PixelTest::green, PixelTest::panelFill },
    ButtonPicture { "over", PixelTest::green, PixelTest::green },
    ButtonPicture { "disabled", PixelTest::grey, PixelTest::panelFill }));

TEST (MainPanel, HidesTheButtonWhenAskedAndKeepsItsPictures)
{
    MainComponent panel { QuietUpdateClient::Create };
    panel.setUpdateButtonState (true, false);
    EXPECT_FALSE (updateButton (panel).isVisible());
    EXPECT_EQ (argbAt (PixelTest::snapshot (panel), 150, 150), argbOf (PixelTest::panelFill));

    panel.setUpdateButtonState (true, true);
    EXPECT_EQ (argbAt (PixelTest::snapshot (panel), 150, 150), argbOf (PixelTest::green));
}

// The bar fills k/128 of its track in frame k: empty at 0, half at 0.5, full at 1.
struct ProgressCase
{
    double value;
    bool greenAt[4];  // at 10 %, 40 %, 60 % and 90 % of the bar's length
};

class MainPanelProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P (MainPanelProgress, FillsTheBarUpToTheValue)
{
    const auto& c = GetParam();
    MainComponent panel { QuietUpdateClient::Create };
    panel.setUpdateButtonState (true, false);
    panel.setVisible (true);
    progressBar (panel).setVisible (true);
    progressBar (panel).setValue (c.value, juce::sendNotificationAsync);

    const auto image = PixelTest::snapshot (panel);
    const float fractions[] { 0.1f, 0.4f, 0.6f, 0.9f };
    for (size_t i = 0; i < std::size (fractions); ++i)
    {
        const auto x = 60 + juce::roundToInt (280.0f * fractions[i]);
        const auto pixel = image.getPixelAt (x, 149);
        if (c.greenAt[i])
            EXPECT_EQ (argbOf (pixel), argbOf (PixelTest::green)) << c.value << " at x " << x;
        else
            EXPECT_EQ (argbOf (pixel), "#FF141414") << c.value << " at x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (Values, MainPanelProgress, testing::Values (
    ProgressCase { 0.0, { false, false, false, false } },
    ProgressCase { 0.5, { true, true, false, false } },
    ProgressCase { 1.0, { true, true, true, true } }));

TEST (MainPanel, SpinnerRunsOnlyWhileShownAndResumesWhereItStopped)
{
    MainComponent panel { QuietUpdateClient::Create };
    auto& busy = spinner (panel);

    busy.setVisible (true);
    EXPECT_TRUE (busy.isTimerRunning());
    EXPECT_EQ (busy.getTimerInterval(), 30);
    for (int i = 0; i < 5; ++i)
        busy.timerCallback();

    busy.setVisible (false);
    EXPECT_FALSE (busy.isTimerRunning());

    busy.setVisible (true);
    EXPECT_TRUE (busy.isTimerRunning());
    EXPECT_EQ (busy.getCurrentFrame(), 5);
}

TEST (MainPanel, SpinnerShowsItsStripScaledIntoItsBounds)
{
    MainComponent panel { QuietUpdateClient::Create };
    panel.setUpdateButtonState (true, false);
    spinner (panel).setVisible (true);
    const auto image = PixelTest::snapshot (panel);

    const auto ring = PixelTest::boundsOfPixels (image, { 170, 110, 62, 54 },
                                                 [] (juce::Colour p) { return p.getGreen() > p.getRed() + 0x10; });
    EXPECT_TRUE (juce::Rectangle<int> (183, 119, 36, 36).contains (ring)) << ring.toString();
    EXPECT_GT (ring.getWidth(), 24);
}

// Every panel draws from the one decoded copy of each strip that JUCE's image cache holds.
TEST (MainPanel, SharesTheDecodedStripsThroughTheImageCache)
{
    MainComponent first { QuietUpdateClient::Create }, second { QuietUpdateClient::Create };
    const auto spinnerStrip = spinner (first).getFilmstrip();
    auto* progressLook = dynamic_cast<LightweightFilmstrip_LAF*> (&progressBar (first).getLookAndFeel());
    ASSERT_NE (progressLook, nullptr);

    const auto spinnerPng = Artwork::spinnerPng();
    const auto progressPng = Artwork::progressBarPng();
    const auto cachedSpinner = juce::ImageCache::getFromMemory (spinnerPng.bytes, (int) spinnerPng.size);
    const auto cachedProgress = juce::ImageCache::getFromMemory (progressPng.bytes, (int) progressPng.size);

    EXPECT_EQ (spinnerStrip.getPixelData(), cachedSpinner.getPixelData());
    EXPECT_EQ (spinner (second).getFilmstrip().getPixelData(), cachedSpinner.getPixelData());
    EXPECT_EQ (progressLook->getFilmstrip().getPixelData(), cachedProgress.getPixelData());

    // Painting frames makes no copies.
    spinner (first).setVisible (true);
    spinner (first).timerCallback();
    PixelTest::snapshot (first);
    EXPECT_EQ (spinner (first).getFilmstrip().getPixelData(), cachedSpinner.getPixelData());
}

// A screenshot of the freshly built panel, for a person to look at.
TEST (MainPanel, SavesAScreenshotOfTheFreshPanel)
{
    MainComponent panel { QuietUpdateClient::Create };
    const auto image = PixelTest::snapshot (panel);

    const juce::File folder (VRX_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("main-panel.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    EXPECT_GT (file.getSize(), 0);
}
}
