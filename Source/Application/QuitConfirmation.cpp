/*
 * Words a question for where the update run stands, passes its answer to one of two callbacks, and
 * rewords it while it is open.
 */
#include "Application/QuitConfirmation.h"

QuitConfirmation::QuitConfirmation (std::function<void()> quitProgram, std::function<void()> keepGoing)
    : quit (std::move (quitProgram)),
      goOn (std::move (keepGoing)),
      question ([this] (bool quitAnywayChosen) {
          const auto& answer = quitAnywayChosen ? quit : goOn;
          // Either callback may be empty, as `goOn` is by default, and calling an empty
          // std::function throws.
          if (answer)
              answer();
      })
{
}

void QuitConfirmation::Ask (bool unitAtWork)
{
    question.Ask ({ title, unitAtWork ? unitAtWorkText : betweenUnitsText, keepUpdating, quitAnyway });
}

void QuitConfirmation::Follow (bool unitAtWork, bool runUnderWay)
{
    if (question.IsAsking())
        question.Reword (unitAtWork ? unitAtWorkText : runUnderWay ? betweenUnitsText : finishedText);
}
