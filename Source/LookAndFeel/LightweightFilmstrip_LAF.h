#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a rotary slider as the frame of a filmstrip that matches the slider's
// position: frame firstFrame at proportion 0, the last frame at proportion 1.
// A strip wider than it is tall holds its frames side by side, any other strip
// holds them one above the other.
class LightweightFilmstrip_LAF final : public juce::LookAndFeel_V2
{
public:
    LightweightFilmstrip_LAF() = default;
    ~LightweightFilmstrip_LAF() override = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // Shares the image; the frame count must be at least 1.
    virtual void setFilmstrip (const juce::Image& image, juce::int64 numFrames, int firstFrameShown);

    // The size of one frame, or 0 while there is no strip.
    virtual int getFrameHeight() const;
    virtual int getFrameWidth() const;

    const juce::Image& getFilmstrip() const noexcept { return filmstrip; }

private:
    bool isHorizontal() const noexcept { return filmstrip.getWidth() > filmstrip.getHeight(); }

    juce::Image filmstrip;
    juce::int64 frameCount = 0;
    int frameSize = 0;
    int firstFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightweightFilmstrip_LAF)
};
