// The About window's holder closes an open window when it goes.

#include "Application/ABDestroyer.h"

#include <gtest/gtest.h>

namespace
{
// Records whether it was still tied to a look-and-feel of its own when destroyed.
struct RecordingWindow final : juce::DocumentWindow
{
    explicit RecordingWindow (bool& hadOwnLookAndFeel)
        : juce::DocumentWindow ({}, juce::Colours::black, juce::DocumentWindow::closeButton, false),
          hadOwnLookAndFeel (hadOwnLookAndFeel) {}

    ~RecordingWindow() override
    {
        hadOwnLookAndFeel = &getLookAndFeel() == &lookAndFeel;
    }

    juce::LookAndFeel_V4 lookAndFeel;
    bool& hadOwnLookAndFeel;
};

TEST (ABDestroyer, ClosesTheOpenWindowWhenItGoes)
{
    bool hadOwnLookAndFeel = true;
    juce::Component::SafePointer<juce::Component> window;
    {
        ABDestroyer holder;
        auto* about = new RecordingWindow (hadOwnLookAndFeel);
        about->setLookAndFeel (&about->lookAndFeel);
        window = about;
        holder.SetAboutWindow (about);
    }

    EXPECT_EQ (window, nullptr);
    EXPECT_FALSE (hadOwnLookAndFeel);
}

TEST (ABDestroyer, ForgetsAWindowItHasClosed)
{
    bool hadOwnLookAndFeel = true;
    ABDestroyer holder;
    holder.SetAboutWindow (new RecordingWindow (hadOwnLookAndFeel));

    holder.CloseAboutWindow();
    EXPECT_EQ (holder.GetAboutWindow(), nullptr);
    holder.CloseAboutWindow();  // nothing left to close
}
}
