#pragma once

// The panel's update state and widgets, as the tests read and set them.

#include "MainPanel/MainComponent.h"

class MainComponentTestAccess final
{
public:
    explicit MainComponentTestAccess (MainComponent& panelToReach) : panel (panelToReach) {}

    Halvo_VRX_UpdateClientLibrary& client() { return *panel.client; }
    EngineState& engineState() { return panel.engineState; }
    UpdateMode& updateMode() { return panel.updateMode; }
    bool& rescanRequested() { return panel.rescanRequested; }
    bool& bufferReady() { return panel.bufferReady; }
    std::unique_ptr<HexImage>& embeddedImage() { return panel.embeddedImage; }
    std::unique_ptr<HexImage>& fileImage() { return panel.fileImage; }
    uint32_t unitsDone() const { return panel.unitsDone; }
    uint32_t unitsExamined() const { return panel.unitsExamined; }
    size_t currentUnit() const { return panel.currentUnit; }
    double progress() const { return panel.progress; }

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
