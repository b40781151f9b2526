#include "Application/QuitConfirmation.h"

QuitConfirmation::QuitConfirmation (std::function<void()> quitProgram)
    : quit (std::move (quitProgram)),
      question ([this] (bool quitAnywayChosen) {
          if (quitAnywayChosen && quit)
              quit();
      })
{
}

void QuitConfirmation::Ask()
{
    question.Ask ({ title, "A VRX unit is being updated. Quitting now may leave the unit unusable until it is updated again.",
                    keepUpdating, quitAnyway });
}
