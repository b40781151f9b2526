#pragma once

// The panel's widgets, and its engine as the tests reach it: on the panel's
// unit worker, between the worker's own steps, as the program reaches it.

#include "MainPanel/MainComponent.h"
#include "Update/UpdateEngineTestAccess.h"

#include <functional>

class MainComponentTestAccess final
{
public:
    explicit MainComponentTestAccess (MainComponent& panelToReach) : panel (panelToReach) {}

    // Runs `step` on the worker, waits for it, and shows what it published.
    void OnEngine (const std::function<void (UpdateEngine&, UpdateEngineTestAccess&)>& step)
    {
        panel.worker->Call ([&step] (UpdateEngine& engine) {
            UpdateEngineTestAccess access (engine);
            step (engine, access);
        });
        Show();
    }

    // One step of the engine (the panel's worker takes none of its own when
    // built with UnitWorker::Pace::WhenTold).
    void Tick()
    {
        OnEngine ([] (UpdateEngine& engine, UpdateEngineTestAccess&) { engine.Tick(); });
    }

    // Shows the worker's latest snapshot now, as its announcement would.
    void Show() { panel.handleAsyncUpdate(); }

    // Shows a view as the engine would publish it (for the panel's layout).
    void Show (const UpdateView& view) { panel.Show (view); }

    UnitWorker& worker() { return *panel.worker; }
    const UnitWorker::Snapshot& shown() const { return panel.shown; }

    juce::Label& deviceLabel() { return *panel.deviceLabel; }
    juce::Label& statusLabel() { return *panel.statusLabel; }
    juce::Label& messageLabel() { return *panel.messageLabel; }
    juce::Label& infoLabel() { return *panel.infoLabel; }
    juce::Label& versionLabel() { return *panel.versionLabel; }
    juce::Button& updateAllButton() { return *panel.updateAllButton; }
    juce::Component& busyAnimation() { return *panel.busyAnimation; }
    juce::Slider& progressSlider() { return *panel.progressSlider; }
    juce::Label& progressLabel() { return *panel.progressLabel; }

private:
    MainComponent& panel;
};
