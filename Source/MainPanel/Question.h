#pragma once

#include "MainPanel/QuestionLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A question asked in a window of its own before something that cannot be
// undone. The safe answer comes first: it has the keyboard focus when the
// question is shown, so Return gives it, and Escape gives it from anywhere;
// Tab moves to the other answer. One question at a time: asking again brings
// it to the front. The question does not stop the message loop. `answered`
// hears true when the other answer was chosen, unless the question was
// destroyed first. The safe answer is marked as the default, and the answer
// with the focus wears a ring (see QuestionLookAndFeel).
class Question final
{
public:
    struct Words
    {
        juce::String title;
        juce::String text;
        juce::String safeAnswer;
        juce::String otherAnswer;
    };

    explicit Question (std::function<void (bool otherAnswer)> answered);
    ~Question();

    void Ask (const Words& words);
    // A new text for the question while it is shown; its answers stay.
    void Reword (const juce::String& text);

    bool IsAsking() const noexcept { return dialog != nullptr; }

    // The question while it is shown, else null.
    juce::AlertWindow* Dialog() const noexcept { return dialog.get(); }

private:
    void Answered (int result);

    std::function<void (bool)> answered;
    QuestionLookAndFeel lookAndFeel;   // outlives the dialog, declared before it
    std::unique_ptr<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Question)
};
