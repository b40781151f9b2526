#include "MainPanel/Question.h"

#include "MainPanel/PanelReport.h"

namespace
{
enum Answer
{
    safeAnswerId = 0,
    otherAnswerId = 1
};
}

Question::Question (std::function<void (bool)> whenAnswered) : answered (std::move (whenAnswered))
{
}

Question::~Question()
{
    if (dialog != nullptr)
        PanelReport::ForgetDialog();
}

void Question::Ask (const Words& words)
{
    if (dialog != nullptr)
    {
        dialog->toFront (true);
        return;
    }

    dialog = std::make_unique<juce::AlertWindow> (words.title, words.text, juce::MessageBoxIconType::WarningIcon);
    // What a screen reader and the panel report give as the question.
    dialog->setDescription (words.text);
    // Return presses the focused button; were it a shortcut of the safe
    // answer it would press that one too when the other has the focus.
    dialog->addButton (words.safeAnswer, safeAnswerId, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->addButton (words.otherAnswer, otherAnswerId);
    dialog->setLookAndFeel (&lookAndFeel);
    if (auto* safe = dialog->getButton (0))
        safe->getProperties().set (QuestionLookAndFeel::defaultAnswerProperty, true);
    // Activated, the dialog hands the focus to its first button, the safe
    // answer, instead of keeping it where Tab cannot move it on.
    dialog->setWantsKeyboardFocus (false);

    // The dialog may be gone by the time its answer is delivered (the window
    // closed under it): then nobody is told anything any more.
    juce::Component::SafePointer<juce::AlertWindow> asked (dialog.get());
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([this, asked] (int result) {
                                 if (asked != nullptr)
                                     Answered (result);
                             }),
                             false);
    PanelReport::DescribeDialog (*dialog);
}

void Question::Reword (const juce::String& text)
{
    if (dialog == nullptr || dialog->getDescription() == text)
        return;
    dialog->setMessage (text);
    dialog->setDescription (text);
    PanelReport::DescribeDialog (*dialog);
}

void Question::Answered (int result)
{
    dialog.reset();
    PanelReport::ForgetDialog();
    if (answered)
        answered (result == otherAnswerId);
}
