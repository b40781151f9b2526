#pragma once

// The panel's widgets and its engine's update state, as the tests read and set them.

#include "MainPanel/MainComponent.h"

class MainComponentTestAccess final
{
public:
    explicit MainComponentTestAccess (MainComponent& panelToReach) : panel (panelToReach) {}

    UpdateEngine& engine() { return *panel.engine; }
    Halvo_VRX_UpdateClientLibrary& client() { return *engine().client; }
    EngineState& engineState() { return engine().engineState; }
    UpdateMode& updateMode() { return engine().updateMode; }
    bool& rescanRequested() { return engine().rescanRequested; }
    bool& runsHeld() { return panel.runsHeld; }
    std::unique_ptr<HexImage>& fileImage() { return engine().fileImage; }
    std::unique_ptr<HexImage>& embeddedImage() { return engine().embeddedImage; }
    bool& bufferReady() { return engine().bufferReady; }

    juce::Label& deviceLabel() { return *panel.deviceLabel; }
    juce::Label& statusLabel() { return *panel.statusLabel; }
    juce::Label& messageLabel() { return *panel.messageLabel; }
    juce::Label& infoLabel() { return *panel.infoLabel; }
    juce::Label& versionLabel() { return *panel.versionLabel; }
    juce::Button& updateAllButton() { return *panel.updateAllButton; }
    juce::Component& busyAnimation() { return *panel.busyAnimation; }
    juce::Slider& progressSlider() { return *panel.progressSlider; }

private:
    MainComponent& panel;
};
