#include "MainPanel/MainComponent.h"

MainComponent::MainComponent()
{
    // The window behind is transparent, so the desktop shows faintly through.
    setOpaque (false);

    CreateWidgets();
    setSize (400, 200);
}

MainComponent::~MainComponent()
{
    // No widget may keep a look-and-feel that is about to be deleted.
    versionLabel->setLookAndFeel (nullptr);
    deviceLabel->setLookAndFeel (nullptr);
    messageLabel->setLookAndFeel (nullptr);
    infoLabel->setLookAndFeel (nullptr);
    progressSlider->setLookAndFeel (nullptr);
    statusLabel->setLookAndFeel (nullptr);
}
