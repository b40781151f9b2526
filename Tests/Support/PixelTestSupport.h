#pragma once

// Helpers for tests that render components in memory and read their pixels.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace PixelTest
{
inline const juce::Colour panelFill { 0xbf000000 };
inline const juce::Colour green { 0xff4da843 };
inline const juce::Colour grey { 0xff999999 };
inline const juce::Colour white { 0xffffffff };

inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// The pixel's colour, unpremultiplied, in #AARRGGBB form for readable failures.
inline std::string argbAt (const juce::Image& image, int x, int y)
{
    return "#" + image.getPixelAt (x, y).toString().toUpperCase().toStdString();
}

inline std::string argbOf (juce::Colour colour)
{
    return "#" + colour.toString().toUpperCase().toStdString();
}

// The same colour within a step or two per channel, as antialiased edges give
// on the far side of a shape whose edge falls exactly on a pixel boundary.
inline bool isNear (juce::Colour pixel, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    return near (pixel.getAlpha(), expected.getAlpha()) && near (pixel.getRed(), expected.getRed())
        && near (pixel.getGreen(), expected.getGreen()) && near (pixel.getBlue(), expected.getBlue());
}

// Near-white: the core of a white glyph, not its antialiased edge.
inline bool isWhiteText (juce::Colour pixel)
{
    return pixel.getAlpha() == 0xff && pixel.getRed() > 0xe0 && pixel.getGreen() > 0xe0 && pixel.getBlue() > 0xe0;
}

// White ink over the panel: neutral and bright, antialiased edges included.
inline bool isWhiteInk (juce::Colour pixel)
{
    const int r = pixel.getRed(), g = pixel.getGreen(), b = pixel.getBlue();
    return r > 0x90 && std::abs (r - g) < 8 && std::abs (g - b) < 8;
}

// The smallest rectangle holding every pixel in the area that passes the test.
template <typename PixelTest>
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, juce::Rectangle<int> area, PixelTest test)
{
    juce::Rectangle<int> found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                        : found.getUnion ({ x, y, 1, 1 });
    return found;
}

template <typename ComponentType = juce::Component>
ComponentType* findChild (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*> (child);
    return nullptr;
}

template <typename ComponentType>
ComponentType* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;
    return nullptr;
}

// A strip of equal frames, each filled with a colour whose red channel is the frame's number.
inline juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) frame, (juce::uint8) (255 - frame), (juce::uint8) 7);
}

inline juce::Image numberedStrip (int frameWidth, int frameHeight, int frames, bool horizontal)
{
    juce::Image strip (juce::Image::ARGB,
                       horizontal ? frameWidth * frames : frameWidth,
                       horizontal ? frameHeight : frameHeight * frames, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (frameColour (frame));
        if (horizontal)
            g.fillRect (frame * frameWidth, 0, frameWidth, frameHeight);
        else
            g.fillRect (0, frame * frameHeight, frameWidth, frameHeight);
    }
    return strip;
}
}
