// The look of the program's text and of the About window's title bar.

#include "LookAndFeel/VRXStatus_LAF.h"

#include "Support/PixelTestSupport.h"

namespace
{
// Renders labels, a title bar and popup menu items off screen and judges them by their pixels. The
// label test draws the same text through the status look-and-feel and through a plain JUCE one set
// up to match, then compares the two images. The title bar and the menu items are drawn by calling
// the look-and-feel's methods directly on an image.
juce::Image renderLabel (juce::LookAndFeel& lookAndFeel, const juce::Font& font)
{
    juce::Label label ("label", "Installs FW version 2.0.1");
    label.setLookAndFeel (&lookAndFeel);
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setBounds (0, 0, 240, 24);
    auto image = PixelTest::snapshot (label);
    // The label does not own the look-and-feel, so it lets go of the caller's object before the
    // label is destroyed.
    label.setLookAndFeel (nullptr);
    return image;
}

// Walks the bounds of the first image only, so both must have the same size, as two results of
// renderLabel do.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// A label asking for height 15 is drawn exactly like one given the status
// font at height 13, in white on a transparent background.
TEST (StatusLookAndFeel, DrawsLabelsAtHeight13WhateverTheirOwnFont)
{
    VRXStatus_LAF status;
    const auto drawn = renderLabel (status, juce::Font (juce::FontOptions (15.0f, juce::Font::plain)));

    juce::LookAndFeel_V4 plain;
    plain.setColour (juce::Label::textColourId, juce::Colours::white);
    plain.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    const auto atHeight13 = renderLabel (plain, juce::Font (juce::FontOptions ("Century Gothic", "Regular", 13.0f)));
    // The counter-check: if heights 13 and 15 came out alike here, the match with atHeight13 would
    // prove nothing about the height.
    const auto atHeight15 = renderLabel (plain, juce::Font (juce::FontOptions (15.0f, juce::Font::plain)));

    EXPECT_TRUE (sameImages (drawn, atHeight13));
    EXPECT_FALSE (sameImages (drawn, atHeight15));

    const auto text = PixelTest::boundsOfPixels (drawn, drawn.getBounds(),
                                                 [] (juce::Colour c) { return c.getAlpha() > 0; });
    // An empty rectangle would pass the height check below, so text must have been drawn first.
    ASSERT_FALSE (text.isEmpty());
    EXPECT_LE (text.getHeight(), 13);
    EXPECT_FALSE (PixelTest::boundsOfPixels (drawn, drawn.getBounds(), PixelTest::isWhiteText).isEmpty());
    EXPECT_EQ (drawn.getPixelAt (1, 1).getAlpha(), 0);
}

// A band of one translucent colour: neither the window's name nor its icon shows.
TEST (StatusLookAndFeel, DrawsTheTitleBarAsOneUniformTranslucentBand)
{
    VRXStatus_LAF status;
    // The last argument keeps the window off the desktop. Red, and the yellow of the icon, would
    // stand out against the expected black if either were drawn.
    juce::DocumentWindow window ("VRX Updater", juce::Colours::red, juce::DocumentWindow::allButtons, false);
    juce::Image icon (juce::Image::ARGB, 16, 16, true);
    icon.clear (icon.getBounds(), juce::Colours::yellow);

    constexpr int width = 300, height = 24;
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        status.drawDocumentWindowTitleBar (window, g, width, height, 20, 260, &icon, true);
    }

    // Alpha 0xBF is 191 of 255, about 75 percent. The assertion ends the test at the first wrong
    // pixel instead of reporting up to 7200 of them.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ (PixelTest::argbAt (image, x, y), "#BF000000") << "at " << x << ", " << y;
}

// A highlighted item is white with black text; the others are black with white text.
TEST (StatusLookAndFeel, DrawsDarkPopupMenusWithAnInvertedHighlight)
{
    VRXStatus_LAF status;
    constexpr int width = 160, height = 24;

    const auto renderItem = [&] (bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        status.drawPopupMenuBackground (g, width, height);
        // The flags in order: not a separator, active, highlighted as asked, not ticked, no
        // submenu.
        status.drawPopupMenuItem (g, { 0, 0, width, height }, false, true, highlighted, false, false,
                                  "Update from File...", {}, nullptr, nullptr);
        return image;
    };

    // Both tests ask for full opacity, so an untouched transparent pixel does not count as black.
    // The brightness margins of 0.1 allow for small rounding in the colours.
    const auto isBlack = [] (juce::Colour c) { return c.getAlpha() == 0xff && c.getBrightness() < 0.1f; };
    const auto isWhite = [] (juce::Colour c) { return c.getAlpha() == 0xff && c.getBrightness() > 0.9f; };

    const auto plainItem = renderItem (false);
    // This pixel, near the right edge at half height, samples the item's background; the search
    // over the whole item then looks for text in the opposite colour.
    EXPECT_TRUE (isBlack (plainItem.getPixelAt (width - 4, height / 2)));
    EXPECT_FALSE (PixelTest::boundsOfPixels (plainItem, plainItem.getBounds(), isWhite).isEmpty());

    const auto highlightedItem = renderItem (true);
    EXPECT_TRUE (isWhite (highlightedItem.getPixelAt (width - 4, height / 2)));
    EXPECT_FALSE (PixelTest::boundsOfPixels (highlightedItem, highlightedItem.getBounds(), isBlack).isEmpty());
}
}
