#pragma once

#include <juce_graphics/juce_graphics.h>

// The SVG pictures of the main panel: the faceplate (400 x 200, all white) and
// the UPDATE button (98 x 28) in its normal, mouse-over and disabled states.
namespace VectorArtwork
{
juce::String faceplateSvg();

enum class ButtonState { normal, over, disabled };
juce::String updateButtonSvg (ButtonState state);

// The wordmark's letters in a box, shared with the About logo.
std::vector<juce::Path> wordmark (juce::Rectangle<float> box);
}
