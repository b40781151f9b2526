#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Asks before the program quits while a unit is being erased or programmed:
// quitting then may leave the unit without firmware. One question at a time;
// asking again brings it to the front. "Keep updating" is the default answer:
// it has the keyboard focus when the question is shown, so Return gives it,
// and Escape gives it from anywhere; Tab moves to "Quit anyway", which calls
// `quit`. The question does not stop the message loop, so the update goes on
// while it is shown.
class QuitConfirmation final
{
public:
    explicit QuitConfirmation (std::function<void()> quit);
    ~QuitConfirmation();

    void Ask();

    bool IsAsking() const noexcept { return dialog != nullptr; }

    // The question while it is shown, else null.
    juce::AlertWindow* Dialog() const noexcept { return dialog.get(); }

    static constexpr const char* title = "Update under way";
    static constexpr const char* keepUpdating = "Keep updating";
    static constexpr const char* quitAnyway = "Quit anyway";

private:
    void Answered (int result);

    std::function<void()> quit;
    std::unique_ptr<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitConfirmation)
};
