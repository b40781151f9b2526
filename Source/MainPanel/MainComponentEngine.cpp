#include "MainPanel/MainComponent.h"

// The UPDATE button's handler and the engine's tick. The panel does not run
// updates yet: a click and a tick do nothing.
void MainComponent::buttonClicked (juce::Button*)
{
}

void MainComponent::timerCallback()
{
}
