#include "Application/QuitConfirmation.h"

#include "MainPanel/PanelReport.h"

namespace
{
enum Answer
{
    keepUpdatingAnswer = 0,
    quitAnywayAnswer = 1
};
}

QuitConfirmation::QuitConfirmation (std::function<void()> quitProgram) : quit (std::move (quitProgram))
{
}

QuitConfirmation::~QuitConfirmation()
{
    if (dialog != nullptr)
        PanelReport::ForgetDialog();
}

void QuitConfirmation::Ask()
{
    if (dialog != nullptr)
    {
        dialog->toFront (true);
        return;
    }

    dialog = std::make_unique<juce::AlertWindow> (
        title,
        "A VRX unit is being updated. Quitting now may leave the unit unusable until it is updated again.",
        juce::MessageBoxIconType::WarningIcon);
    // Return presses the focused button; were it a shortcut of "Keep
    // updating" it would press that one too when "Quit anyway" has the focus.
    dialog->addButton (keepUpdating, keepUpdatingAnswer, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->addButton (quitAnyway, quitAnywayAnswer);
    // Activated, the dialog hands the focus to its first button, the default
    // answer, instead of keeping it where Tab cannot move it on.
    dialog->setWantsKeyboardFocus (false);

    // The dialog may be gone by the time its answer is delivered (the window
    // closed under it): then nobody is asked anything any more.
    juce::Component::SafePointer<juce::AlertWindow> asked (dialog.get());
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([this, asked] (int result) {
                                 if (asked != nullptr)
                                     Answered (result);
                             }),
                             false);
    PanelReport::DescribeDialog (*dialog);
}

void QuitConfirmation::Answered (int result)
{
    dialog.reset();
    PanelReport::ForgetDialog();
    if (result == quitAnywayAnswer && quit)
        quit();
}
