// The panel from the keyboard: UPDATE takes the focus when it is offered,
// shows a focus ring while it has it, and Space presses it as Return does.

#include "MainPanel/MainComponent.h"

#include "LookAndFeel/FocusRing.h"
#include "MainPanel/FocusWhenOffered.h"

void MainComponent::SetUpKeyboard()
{
    updateAllButtonFocus = std::make_unique<FocusWhenOffered> (*updateAllButton);
}

void MainComponent::ReturnFocusAfterQuestion()
{
    if (updateAllButtonFocus != nullptr)
        updateAllButtonFocus->ReturnAfterPopUp();
}

// The button sees Return itself; Space comes up to the panel.
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::spaceKey) && updateAllButton->hasKeyboardFocus (false)
        && updateAllButton->isEnabled())
    {
        updateAllButton->triggerClick();
        return true;
    }
    return false;
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    FocusRing::DrawAroundFocused (g, *updateAllButton);
}

void MainComponent::focusOfChildComponentChanged (FocusChangeType)
{
    repaint (updateAllButton->getBounds().expanded (FocusRing::gap + 1));
    ReportPanel();
}
