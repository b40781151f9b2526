// The busy spinner's animation: how frames advance, how visibility runs and
// stops it, and which part of the strip each paint shows. Ticks are driven by
// calling timerCallback() directly.

#include "LookAndFeel/FilmstripAnimation.h"

#include "Support/PixelTestSupport.h"

namespace
{
// Each row begins with a fresh animation at frame 0 and gives the frame expected after that many
// ticks.
struct LoopCase
{
    int frames;
    int step;
    bool forward;
    int ticks;
    int expectedFrame;
};

class FilmstripLoop : public testing::TestWithParam<LoopCase> {};

// Play-once is never set here, so the animation loops and ticks count without a call to
// startPlaying().
TEST_P (FilmstripLoop, StepsAndWrapsAsExpected)
{
    const auto& c = GetParam();
    FilmstripAnimation animation;
    animation.setFilmstrip (PixelTest::numberedStrip (2, 2, c.frames, false), c.frames);
    animation.setFrameStep (c.step);
    animation.setPlayForward (c.forward);

    for (int i = 0; i < c.ticks; ++i)
        animation.timerCallback();

    EXPECT_EQ (animation.getCurrentFrame(), c.expectedFrame);
}

// With 120 frames and a step of 7, tick 17 lands on 119, tick 18 would give 126 and so restarts at
// 0, and tick 19 gives 7. Backwards through 10 frames by 3 the ticks show 9, 6, 3, 0 and then 9
// again: a run that reaches 0 exactly shows it before wrapping.
INSTANTIATE_TEST_SUITE_P (Cases, FilmstripLoop, testing::Values (
    LoopCase { 120, 1, true, 119, 119 },
    LoopCase { 120, 1, true, 120, 0 },      // after the last frame comes the first
    LoopCase { 120, 7, true, 17, 119 },
    LoopCase { 120, 7, true, 18, 0 },       // a step past the end restarts at 0, not at 6
    LoopCase { 120, 7, true, 19, 7 },
    LoopCase { 120, 1, false, 1, 119 },     // backwards from frame 0 goes to the last frame
    LoopCase { 120, 1, false, 2, 118 },
    LoopCase { 10, 3, false, 4, 0 },
    LoopCase { 10, 3, false, 5, 9 }));

// In play-once mode a tick before startPlaying() leaves the frame where it is, unlike in the
// looping mode.
TEST (FilmstripOneShot, DoesNothingUntilStarted)
{
    FilmstripAnimation animation;
    animation.setFilmstrip (PixelTest::numberedStrip (2, 2, 4, false), 4);
    animation.setPlayOnce (true, false);

    animation.timerCallback();
    EXPECT_EQ (animation.getCurrentFrame(), 0);
}

TEST (FilmstripOneShot, ForwardRunShowsTheLastFrameThenEndsAndHides)
{
    FilmstripAnimation animation;
    animation.setVisible (true);
    animation.setFilmstrip (PixelTest::numberedStrip (2, 2, 4, false), 4);
    // The second argument asks for the component to be hidden when the run ends.
    animation.setPlayOnce (true, true);
    animation.startPlaying();

    for (int expected : { 1, 2, 3 })
    {
        animation.timerCallback();
        EXPECT_EQ (animation.getCurrentFrame(), expected);
        EXPECT_TRUE (animation.isPlaying());
    }

    // The last frame was reached on the tick before and stays up for one whole interval; only this
    // further tick ends the run, and the frame remains 3 rather than wrapping to 0.
    animation.timerCallback();
    EXPECT_EQ (animation.getCurrentFrame(), 3);
    EXPECT_FALSE (animation.isPlaying());
    EXPECT_FALSE (animation.isVisible());
    EXPECT_FALSE (animation.isTimerRunning());
}

// Unlike a forward run, which needs one more tick after its last frame, this one is over as soon
// as it arrives at frame 0.
TEST (FilmstripOneShot, BackwardRunEndsOnTheTickThatReachesFrameZero)
{
    FilmstripAnimation animation;
    animation.setVisible (true);
    animation.setFilmstrip (PixelTest::numberedStrip (2, 2, 10, false), 10);
    animation.setFrameStep (3);
    // These ticks must come before play-once is set, while the animation still loops; after it
    // they would be ignored until startPlaying(). Two steps of 3 give frame 6.
    for (int i = 0; i < 2; ++i)
        animation.timerCallback();
    ASSERT_EQ (animation.getCurrentFrame(), 6);

    animation.setPlayForward (false);
    animation.setPlayOnce (true, false);
    // Starting does not rewind: the next tick goes from 6 to 3.
    animation.startPlaying();

    animation.timerCallback();
    EXPECT_EQ (animation.getCurrentFrame(), 3);
    EXPECT_TRUE (animation.isPlaying());

    animation.timerCallback();
    EXPECT_EQ (animation.getCurrentFrame(), 0);
    EXPECT_FALSE (animation.isPlaying());
    EXPECT_TRUE (animation.isVisible());  // it was not asked to hide
}

TEST (FilmstripVisibility, HidingStopsTheTimerAndShowingResumesFromTheKeptFrame)
{
    FilmstripAnimation animation;
    animation.setVisible (true);
    animation.setFilmstrip (PixelTest::numberedStrip (2, 2, 120, false), 120);
    animation.setFrameInterval (30);
    EXPECT_TRUE (animation.isTimerRunning());

    // The ticks are called by hand, so the count is exact and does not depend on the running
    // timer.
    for (int i = 0; i < 5; ++i)
        animation.timerCallback();

    animation.setVisible (false);
    EXPECT_FALSE (animation.isTimerRunning());
    EXPECT_EQ (animation.getCurrentFrame(), 5);

    animation.setVisible (true);
    EXPECT_TRUE (animation.isTimerRunning());
    EXPECT_EQ (animation.getTimerInterval(), 30);
    EXPECT_EQ (animation.getCurrentFrame(), 5);

    animation.timerCallback();
    EXPECT_EQ (animation.getCurrentFrame(), 6);
}

// The panel gives its spinner an interval while the spinner is hidden: an idle
// window must not wake for it.
TEST (FilmstripVisibility, AHiddenAnimationGivenAnIntervalTakesNoTicks)
{
    FilmstripAnimation animation;
    animation.setVisible (false);
    animation.setFrameInterval (30);
    EXPECT_FALSE (animation.isTimerRunning());
    // The interval given while hidden was kept, and showing starts the timer with it.
    animation.setVisible (true);
    EXPECT_EQ (animation.getTimerInterval(), 30);
}

// An interval of zero does not mean stopped: the timer runs at its shortest period, 1 ms.
TEST (FilmstripVisibility, ShowingWithAZeroIntervalRunsEveryMillisecond)
{
    FilmstripAnimation animation;
    animation.setFrameInterval (0);
    // Hidden first, so that the next call is a real change of visibility.
    animation.setVisible (false);
    animation.setVisible (true);
    EXPECT_EQ (animation.getTimerInterval(), 1);
}

TEST (FilmstripSetup, GivingTheSameStripAgainKeepsItsFrameCount)
{
    const auto strip = PixelTest::numberedStrip (2, 2, 8, false);
    FilmstripAnimation animation;
    animation.setFilmstrip (strip, 8);
    // The image is the one already set, so the new count of 4 is ignored; a count changes only
    // along with a different image, as below.
    animation.setFilmstrip (strip, 4);
    EXPECT_EQ (animation.getFrameCount(), 8);

    animation.setFilmstrip (PixelTest::numberedStrip (2, 2, 4, false), 4);
    EXPECT_EQ (animation.getFrameCount(), 4);
}

// A horizontal strip shows its frame at its own size in the top-left corner;
// a vertical one fills the component.
struct PaintCase
{
    bool horizontal;
    juce::Point<int> filledPixel;
    juce::Point<int> pixelOutsideFrame;  // -1, -1 when the frame covers everything
};

class FilmstripPaint : public testing::TestWithParam<PaintCase> {};

TEST_P (FilmstripPaint, DrawsTheCurrentFrame)
{
    const auto& c = GetParam();
    FilmstripAnimation animation;
    animation.setVisible (true);
    animation.setBounds (0, 0, 10, 10);
    animation.setFilmstrip (PixelTest::numberedStrip (4, 4, 3, c.horizontal), 3);
    // One tick moves to frame 1, so a paint that always drew the first frame would show the wrong
    // colour.
    animation.timerCallback();

    // The image starts fully transparent, so an alpha of 0 later means that nothing was drawn
    // there.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    {
        // The graphics context ends with this block, before the pixels are read.
        juce::Graphics g (image);
        animation.paint (g);
    }

    EXPECT_EQ (PixelTest::argbAt (image, c.filledPixel.x, c.filledPixel.y), PixelTest::argbOf (PixelTest::frameColour (1)));
    if (c.pixelOutsideFrame.x >= 0)
    {
        EXPECT_EQ (image.getPixelAt (c.pixelOutsideFrame.x, c.pixelOutsideFrame.y).getAlpha(), 0);
    }
}

// Frames are 4 by 4 in a 10 by 10 component. The horizontal one covers pixels 0 to 3, so 2, 2 is
// filled and 6, 6 is not; the vertical one reaches 5, 5 only if it is stretched.
INSTANTIATE_TEST_SUITE_P (Cases, FilmstripPaint, testing::Values (
    PaintCase { true, { 2, 2 }, { 6, 6 } },
    PaintCase { false, { 5, 5 }, { -1, -1 } }));

// paint() is called directly, so it must itself draw nothing when hidden rather than count on
// never being called.
TEST (FilmstripPaint, DrawsNothingWhileHidden)
{
    FilmstripAnimation animation;
    animation.setBounds (0, 0, 4, 4);
    animation.setFilmstrip (PixelTest::numberedStrip (4, 4, 3, false), 3);
    animation.setVisible (false);

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (image);
        animation.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}
}
