#pragma once

#include <juce_graphics/juce_graphics.h>

// The PNG pictures: the two filmstrips of the main panel and the About logo.
namespace RasterArtwork
{
// 120 frames of 72 x 72 stacked top to bottom: a green ring with a fading gap,
// turning clockwise once every 20 frames.
constexpr int spinnerFrameSize = 72;
constexpr int spinnerFrames = 120;
constexpr int spinnerFramesPerTurn = 20;
juce::Image spinnerStrip();

// 129 frames of 560 x 28 stacked top to bottom: a near-black rounded track
// with an inset green fill that is k/128 of the track long in frame k.
constexpr int progressFrameWidth = 560;
constexpr int progressFrameHeight = 28;
constexpr int progressFrames = 129;
juce::Image progressStrip();

// 1024 x 1024 with alpha: a dark badge with a green ring and the wordmark.
constexpr int logoSize = 1024;
juce::Image aboutLogo();
}
