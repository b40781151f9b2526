#pragma once

#include "Firmware/HexImage.h"
#include "Firmware/UpdateMode.h"
#include "LookAndFeel/FilmstripAnimation.h"
#include "LookAndFeel/LightweightFilmstrip_LAF.h"
#include "LookAndFeel/VRXStatus_LAF.h"
#include "MainPanel/PanelReport.h"
#include "MainPanel/Question.h"
#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/UnitWorker.h"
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
// view: it owns the engine (and through it the one update client), hands it
// the button and the menu's commands, and shows what the engine asks for.
// Only the presentation code creates, places and styles the widgets.
//
// In the program the engine runs on a unit worker of its own: the panel posts
// commands to it and shows the snapshots it publishes, so no unit can hold up
// the message thread. Tests that drive every step themselves host the
// engine on the message thread instead, ticked every 100 ms by the panel.
// Either way the panel's own state is the message thread's alone.
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Timer,
                            private juce::AsyncUpdater,
                            private UpdatePresenter,
                            private UnitWorker::Listener
{
public:
    // Makes the panel's update client, its notifications already armed; the
    // panel initialises it. It must not return null. With a unit worker it
    // is called on the worker.
    using ClientFactory = std::function<std::unique_ptr<Halvo_VRX_UpdateClientLibrary>()>;

    enum class Hosting
    {
        UnitWorker,      // the engine on a thread of its own
        MessageThread    // the engine on the message thread, ticked by the panel's timer
    };

    // The program's panel: the driver-backed client with the full finalise wait.
    explicit MainComponent (Hosting hosting = Hosting::UnitWorker, UnitWorker::Pace pace = UnitWorker::Pace::UnitSpeed);
    explicit MainComponent (const ClientFactory& makeClient, Hosting hosting = Hosting::MessageThread,
                            UnitWorker::Pace pace = UnitWorker::Pace::UnitSpeed);
    ~MainComponent() override;

    // What the panel shows until the first scan has been summarised.
    static constexpr const char* lookingForUnits = "Looking for VRX units...";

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

    // True while a unit is being erased, programmed or finalised, or a
    // command that may start one has not run yet: quitting now could leave
    // a unit without firmware.
    bool IsUpdatingUnit() const;

    // The mode in force and the units of the last scan, as last shown.
    UpdateMode Mode() const;
    std::vector<UnitRecord> Units() const;

    // The File menu's commands (MainComponentCommands.cpp). Each is refused,
    // returning false, while a unit is being worked on.
    // "Open...": asks for a HEX file; FileChosen takes the answer.
    bool SelectFile();
    // What the chooser's answer does: a valid file becomes the image of the
    // next run; a bad one is named on the device line with what is wrong
    // with it; an empty path (the dialog was cancelled) changes nothing.
    void FileChosen (const juce::String& path);
    bool SelectTb3Upgrade();
    bool SelectFactoryReset();
    bool SelectStandardUpdate();

    // Words the client's unit list and offers the UPDATE button or not.
    void ShowScanSummary();

    // While the user is asked whether to quit, a run does not start its next
    // unit (see UpdateEngine::HoldBetweenUnits).
    void HoldBetweenUnits (bool hold);

    // The engine hosted on the message thread; not with a unit worker.
    UpdateEngine& Engine();

private:
    friend class MainComponentTestAccess;

    // What the engine asks the panel to show.
    void Show (const UpdateView& view) override;
    // Every run that ends goes into the history of updates (on the worker,
    // with one).
    void RunEnded (const RunPlan& plan) override;

    // The worker's snapshot, shown on the message thread.
    void SnapshotChanged() override;
    void handleAsyncUpdate() override;

    // Runs `command` on the engine, wherever it is hosted.
    void Do (UnitWorker::Command command);
    // A menu command: refused while a unit is being worked on.
    bool DoUnlessUpdating (UnitWorker::Command command);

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

    std::unique_ptr<UpdateEngine> engine;    // hosted on the message thread
    std::unique_ptr<UnitWorker> worker;      // or on a unit worker
    UnitWorker::Snapshot shown;              // the worker's, as last shown

    // Asked before a factory reset; "Reset" resets the unit asked about, if
    // the panel still offers the reset (no second unit came meanwhile).
    std::string unitToReset;
    Question resetQuestion { [this] (bool reset) {
        if (reset && updateAllButton->isEnabled() && Mode() == UpdateMode::FactoryReset)
            Do ([uid = unitToReset] (UpdateEngine& e) { e.StartUpdates (uid); });
    } };

    std::unique_ptr<PanelReport> report;   // only when asked for through the environment
    std::unique_ptr<PanelReport::PlacementWatcher> reportPlacement;
    UpdateView lastReported;               // as the report last gave it, progress in tenths

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
