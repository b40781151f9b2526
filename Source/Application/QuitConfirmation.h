#pragma once

#include "MainPanel/Question.h"

#include <functional>

// Asks before the program quits while a unit is being erased or programmed:
// quitting then may leave the unit without firmware. "Keep updating" is the
// safe answer (Return on it, or Escape) and calls `goOn`; "Quit anyway"
// calls `quit`. The update goes on while the question is shown.
class QuitConfirmation final
{
public:
    explicit QuitConfirmation (std::function<void()> quit, std::function<void()> goOn = {});

    void Ask();

    bool IsAsking() const noexcept { return question.IsAsking(); }

    // The question while it is shown, else null.
    juce::AlertWindow* Dialog() const noexcept { return question.Dialog(); }

    static constexpr const char* title = "Update under way";
    static constexpr const char* keepUpdating = "Keep updating";
    static constexpr const char* quitAnyway = "Quit anyway";

private:
    std::function<void()> quit;
    std::function<void()> goOn;
    Question question;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitConfirmation)
};
