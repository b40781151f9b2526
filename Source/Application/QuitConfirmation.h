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

    // `unitAtWork`: a unit is being erased, programmed or finalised now;
    // otherwise the run waits between two units and quitting writes nothing.
    void Ask (bool unitAtWork = true);

    static constexpr const char* unitAtWorkText
        = "A VRX unit is being updated. Quitting now may leave the unit unusable until it is updated again.";
    static constexpr const char* betweenUnitsText
        = "An update run is under way, between two units. Quitting now ends the run; the units not yet updated keep "
          "their firmware.";
    static constexpr const char* finishedText = "The update has finished: quitting is safe now.";

    // While the question is open, words it anew for where the run stands
    // now: a unit at work, between two units, or the run over.
    void Follow (bool unitAtWork, bool runUnderWay);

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
