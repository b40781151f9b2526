#pragma once

#include "Firmware/HexImage.h"
#include "Firmware/UpdateMode.h"
#include "LookAndFeel/FilmstripAnimation.h"
#include "LookAndFeel/LightweightFilmstrip_LAF.h"
#include "LookAndFeel/VRXStatus_LAF.h"
#include "MainPanel/PanelReport.h"
#include "MainPanel/Question.h"
#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/UpdateEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class FocusWhenOffered;

// The main window's content: a fixed 400 x 200 panel with the faceplate
// picture, three centred information lines, the UPDATE button, a busy
// spinner, a progress bar and two status lines. It is the update engine's
// view: it owns the engine (and through it the one update client), ticks it
// every 100 ms, hands it the button and the menu's commands, and shows what
// the engine asks for. Only the presentation code creates, places and styles
// the widgets.
//
// Everything here, the client's events included, runs on the message
// thread, so nothing is locked.
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Timer,
                            private UpdatePresenter
{
public:
    // Makes the panel's update client, its notifications already armed; the
    // panel initialises it. It must not return null.
    using ClientFactory = std::function<std::unique_ptr<Halvo_VRX_UpdateClientLibrary>()>;

    // The program's panel: the driver-backed client with the full finalise wait.
    MainComponent();
    explicit MainComponent (const ClientFactory& makeClient);
    ~MainComponent() override;

    // The driver-backed client with its arrival and removal notifications
    // armed on this thread's run loop. `sleeper` replaces the real pauses of
    // the finalise wait (tests move a simulated clock instead).
    static std::unique_ptr<Halvo_VRX_UpdateClientLibrary> CreateDriverClient (
        std::chrono::milliseconds finalizePollWait,
        std::function<void (std::chrono::milliseconds)> sleeper = {});

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    // The keyboard and screen readers (MainComponentKeyboard.cpp, MainComponentAccessibility.cpp).
    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Gives the button its pictures again, then enables and shows it as asked.
    void setUpdateButtonState (bool enabled, bool visible);

    // The UPDATE button's action: the engine starts a run; the timer carries
    // it. A factory reset is asked about first (ResetQuestion).
    void StartUpdates();

    // "Reset <unit> to factory default?", while it is asked.
    Question& ResetQuestion() noexcept { return resetQuestion; }

    // True while a unit is being erased, programmed or finalised: quitting
    // now could leave it without firmware.
    bool IsUpdatingUnit() const noexcept { return engine->IsUpdatingUnit(); }

    // The mode and the file image of a run stay fixed until it ends: while a
    // unit is being worked on these refuse and return false.
    bool SetUpdateMode (UpdateMode mode) { return engine->SetUpdateMode (mode); }
    bool ReplaceFileImage (std::unique_ptr<HexImage> image) { return engine->ReplaceFileImage (std::move (image)); }

    // The File menu's commands (MainComponentCommands.cpp). Each is refused,
    // returning false, while a unit is being worked on.
    // "Open...": asks for a HEX file; FileChosen takes the answer.
    bool SelectFile();
    // What the chooser's answer does: a valid file becomes the image of the
    // next run; a bad one is named on the device line with what is wrong
    // with it; an empty path (the dialog was cancelled) changes nothing.
    void FileChosen (const juce::String& path);
    bool SelectTb3Upgrade() { return engine->SelectTb3Upgrade(); }
    bool SelectFactoryReset() { return engine->SelectFactoryReset(); }
    bool SelectStandardUpdate() { return engine->SelectStandard(); }

    // Words the client's unit list and offers the UPDATE button or not.
    void ShowScanSummary() { engine->ShowScanSummary(); }

    UpdateEngine& Engine() { return *engine; }

private:
    friend class MainComponentTestAccess;

    // What the engine asks the panel to show.
    void Show (const UpdateView& view) override;
    // Every run that ends goes into the history of updates.
    void RunEnded (const RunPlan& plan) override;

    // Writes the panel's report when one was asked for.
    void ReportPanel();

    void CreateWidgets();
    void SetUpPanelLabel (juce::Label& label);
    void SetUpKeyboard();
    void SetUpAccessibility();

    // Declared in this order, so destroyed in the reverse one; the destructor
    // detaches the look-and-feels first, since two labels outlive theirs.
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<VRXStatus_LAF> statusLookAndFeel;
    std::unique_ptr<juce::Label> infoLabel;
    std::unique_ptr<juce::Label> deviceLabel;
    std::unique_ptr<juce::Drawable> panelDrawable;
    std::unique_ptr<juce::Drawable> updateNormalImage;
    std::unique_ptr<juce::Drawable> updateHoverImage;
    std::unique_ptr<juce::Drawable> updateDisabledImage;
    std::unique_ptr<juce::DrawableButton> updateAllButton;
    std::unique_ptr<FilmstripAnimation> busyAnimation;
    std::unique_ptr<LightweightFilmstrip_LAF> progressLookAndFeel;
    std::unique_ptr<juce::Slider> progressSlider;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<FocusWhenOffered> updateAllButtonFocus;

    std::unique_ptr<juce::FileChooser> fileChooser;   // the last one, kept until replaced

    std::unique_ptr<UpdateEngine> engine;

    // Asked before a factory reset; "Reset" resets the unit asked about, if
    // the panel still offers the reset (no second unit came meanwhile).
    std::string unitToReset;
    Question resetQuestion { [this] (bool reset) {
        if (reset && engine->View().buttonEnabled && engine->Mode() == UpdateMode::FactoryReset)
            engine->StartUpdates (unitToReset);
    } };

    std::unique_ptr<PanelReport> report;   // only when asked for through the environment
    std::unique_ptr<PanelReport::PlacementWatcher> reportPlacement;
    UpdateView lastReported;               // as the report last gave it, progress in tenths

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
