#include "MainPanel/MainComponent.h"

// The UPDATE button's handler and the engine's tick. The panel does not run
// updates yet: a click does nothing, and a tick only rescans when asked to.
void MainComponent::buttonClicked (juce::Button*)
{
}

void MainComponent::timerCallback()
{
    // A unit held by another application is looked at again on every tick
    // until it is free; the scan's ScanFinished brings the next summary.
    if (rescanRequested)
    {
        rescanRequested = false;
        client->ScanUnits();
    }
}
