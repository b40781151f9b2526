#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Plays the frames of a filmstrip on a timer. A strip wider than it is tall
// holds its frames side by side, any other strip holds them one above the
// other. Showing the component runs the animation and hiding it stops it; the
// frame is kept in between.
class FilmstripAnimation final : public juce::Component,
                                 public juce::Timer
{
public:
    FilmstripAnimation() = default;
    ~FilmstripAnimation() override = default;

    // Giving the same image again changes nothing, the frame count included.
    // The frame count must be at least 1.
    void setFilmstrip (const juce::Image& image, int numFrames);

    // Stores the period and starts (or restarts) the timer with it.
    void setFrameInterval (int milliseconds);

    // How the frames advance; a looping forward play of one frame per tick by default.
    void setFrameStep (int step) noexcept            { frameStep = step; }
    void setPlayForward (bool forward) noexcept      { playForward = forward; }

    // A one-shot run plays to the end of the strip (or back to frame 0) once
    // and then stops; with hideWhenFinished the component also hides itself.
    void setPlayOnce (bool once, bool hideAtEnd) noexcept { playOnce = once; hideWhenFinished = hideAtEnd; }
    void startPlaying() noexcept                     { playing = true; }
    bool isPlaying() const noexcept                  { return playing; }

    const juce::Image& getFilmstrip() const noexcept { return filmstrip; }
    int getFrameCount() const noexcept               { return frameCount; }
    int getFrameInterval() const noexcept            { return frameIntervalMs; }
    int getCurrentFrame() const noexcept             { return currentFrame; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    // One step of the animation; public so that a caller can drive it without a real timer.
    void timerCallback() override;

private:
    juce::Image filmstrip;
    int frameCount = 0;
    int frameIntervalMs = 30;
    int currentFrame = 0;
    int frameStep = 1;
    bool playForward = true;
    bool hideWhenFinished = false;
    bool playOnce = false;
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripAnimation)
};
