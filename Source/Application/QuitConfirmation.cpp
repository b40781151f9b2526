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
    dialog->addButton (keepUpdating, keepUpdatingAnswer, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->addButton (quitAnyway, quitAnywayAnswer);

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
