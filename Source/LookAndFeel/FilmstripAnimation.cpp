#include "LookAndFeel/FilmstripAnimation.h"

void FilmstripAnimation::setFilmstrip (const juce::Image& image, int numFrames)
{
    if (image == filmstrip)
        return;

    filmstrip = image;
    frameCount = numFrames;
    repaint();
}

void FilmstripAnimation::setFrameInterval (int milliseconds)
{
    frameIntervalMs = milliseconds;
    // A hidden animation takes no ticks: visibilityChanged starts them.
    if (isVisible())
        startTimer (juce::jmax (1, frameIntervalMs));
}

void FilmstripAnimation::visibilityChanged()
{
    if (isVisible())
        startTimer (juce::jmax (1, frameIntervalMs));
    else
        stopTimer();
}

// Draws one source rectangle of the shared strip: no frame is ever cut out
// into an image of its own.
void FilmstripAnimation::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid() || ! isVisible() || frameCount < 1)
        return;

    const auto stripWidth = filmstrip.getWidth();
    const auto stripHeight = filmstrip.getHeight();

    if (stripWidth > stripHeight)
    {
        // Side by side: the frame is shown at its own size in the top-left corner.
        const auto frameWidth = stripWidth / frameCount;
        g.drawImage (filmstrip, 0, 0, frameWidth, stripHeight,
                     currentFrame * frameWidth, 0, frameWidth, stripHeight);
    }
    else
    {
        // One above the other: the frame fills the component.
        const auto frameHeight = stripHeight / frameCount;
        g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(),
                     0, currentFrame * frameHeight, stripWidth, frameHeight);
    }
}

void FilmstripAnimation::timerCallback()
{
    if (! playOnce)
    {
        if (playForward)
        {
            // A step past the end starts again at frame 0, not at the remainder.
            currentFrame += frameStep;
            if (currentFrame >= frameCount)
                currentFrame = 0;
        }
        else
        {
            currentFrame -= frameStep;
            if (currentFrame < 0)
                currentFrame = frameCount - 1;
        }
    }
    else
    {
        if (! playing)
            return;

        if (playForward)
        {
            currentFrame += frameStep;
            if (currentFrame >= frameCount)
            {
                playing = false;
                if (hideWhenFinished)
                    setVisible (false);
                currentFrame = frameCount - 1;
            }
        }
        else
        {
            currentFrame -= frameStep;
            if (currentFrame <= 0)
            {
                playing = false;
                if (hideWhenFinished)
                    setVisible (false);
                currentFrame = 0;
            }
        }
    }

    repaint();
}
