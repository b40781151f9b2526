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
#include <mutex>
#include <string>

class FocusWhenOffered;

// The main window's content: a fixed 400 x 200 panel with the faceplate
// picture, three centred information lines, the UPDATE button, a busy
// spinner, a progress bar with its percentage beside it and two status lines. It is the update engine's
// view: it owns the engine (and through it the one update client), hands it
// the button and the menu's commands, and shows what the engine asks for.
// Only the presentation code creates, places and styles the widgets.
//
// The engine runs on a unit worker of its own, the panel's one way to it:
// the panel posts commands to it and shows the snapshots it publishes, so no
// unit can hold up the message thread. The panel's own state is the message
// thread's alone.
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            private juce::AsyncUpdater,
                            private UnitWorker::Listener
{
public:
    // Makes the panel's update client, its notifications already armed; the
    // worker initialises it. It must not return null. It is called on the
    // worker.
    using ClientFactory = std::function<std::unique_ptr<Halvo_VRX_UpdateClientLibrary>()>;

    // The program's panel: the driver-backed client with the full finalise wait.
    explicit MainComponent (UnitWorker::Pace pace = UnitWorker::Pace::UnitSpeed);
    explicit MainComponent (const ClientFactory& makeClient, UnitWorker::Pace pace = UnitWorker::Pace::UnitSpeed);
    ~MainComponent() override;

    // What the panel shows until the first scan has been summarised.
    static constexpr const char* lookingForUnits = "Looking for VRX units...";

    // On the quiet line, from the first record of a run the journal could
    // not keep until the next run is asked for, followed by why.
    static constexpr const char* notRecorded = "This update is not being recorded: ";

    // The driver-backed client with its arrival and removal notifications
    // armed on this thread's run loop. `sleeper` replaces the real pauses of
    // the finalise wait (tests move a simulated clock instead).
    static std::unique_ptr<Halvo_VRX_UpdateClientLibrary> CreateDriverClient (
        std::chrono::milliseconds finalizePollWait,
        std::function<void (std::chrono::milliseconds)> sleeper = {});

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // The keyboard and screen readers (MainComponentKeyboard.cpp, MainComponentAccessibility.cpp).
    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Gives the button its pictures again, then enables and shows it as asked.
    void setUpdateButtonState (bool enabled, bool visible);

    // The UPDATE button's action: the engine starts a run in the mode the
    // panel shows. A factory reset, a file install and a TB3 upgrade are
    // asked about first (ConsentQuestion), naming the units; the command
    // carries the mode and the unit the user confirmed, and the engine
    // starts nothing if either is not what it has in force by then.
    void StartUpdates();

    // "Reset <unit> to factory default?" and the like, while it is asked.
    Question& ConsentQuestion() noexcept { return consentQuestion; }

    // True while a run is under way, or a command that may start one has not
    // run yet: the menu's commands wait for the run's end.
    bool IsUpdatingUnit() const;

    // Quitting. HoldRunsForQuit stops any further unit from being erased and
    // says whether a run has units at work or between (then the user is
    // asked); ResumeRuns lets a held run go on (the quit was declined);
    // QuitWhenNoUnitIsWritten ends the run as soon as no unit is being
    // written and then calls `quit`, on the message thread.
    bool HoldRunsForQuit();
    void ResumeRuns();
    void QuitWhenNoUnitIsWritten (std::function<void()> quit);
    bool QuitIsPending() const noexcept { return quitWhenNoUnitIsWritten != nullptr; }
    // A quit was confirmed ("Quit anyway"), pending or carried out.
    bool QuitConfirmed() const noexcept { return quitConfirmed; }
    // The program's end: the unit worker finishes the unit at work, starts
    // no other and ends (UnitWorker::Finish); from then on the panel shows
    // nothing new. Once.
    UnitWorker::Ending FinishWorker();
    // A unit is being erased, programmed or finalised, as the worker last said.
    bool UnitAtWork() const;
    // A run is under way, between its units too, as last shown.
    bool RunUnderWay() const noexcept { return shown.InRun(); }
    // Called on the message thread each time a new snapshot has been shown.
    std::function<void()> onShown;

    // The mode in force and the units of the last scan, as last shown.
    UpdateMode Mode() const;
    std::vector<UnitRecord> Units() const;
    // The file chosen last, without its folder, as last shown.
    std::string FileName() const;
    // The unit the file and factory-reset modes work on, as last shown.
    std::string OneUnit() const;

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
    // "Update Side by Side": the next runs update all their units at once
    // rather than one after another. Taken whenever the worker is free;
    // a run under way keeps how it started.
    void SetSideBySide (bool on);
    bool SideBySide() const noexcept { return sideBySide; }
    // Chooses the unit the file and factory-reset modes work on.
    bool ChooseUnit (const std::string& uid);
    // The units updated or reset that await their power-cycle (answering,
    // as last shown): a deliberate reinstall may write them again.
    std::vector<std::string> UnitsAwaitingPowerCycle() const;
    // Asks, then runs the standard update writing these units again too.
    // Refused in another mode than the standard update, or when none awaits.
    bool Reinstall();

    // Words the client's unit list and offers the UPDATE button or not.
    void ShowScanSummary();

private:
    friend class MainComponentTestAccess;

    // What the engine's view shows, on the widgets.
    void Show (const UpdateView& view);
    // Nothing to do at a run's end: the journal took each unit as the run went.
    void RunEnded (const RunPlan& plan) override;

    // The worker's snapshot, shown on the message thread.
    void SnapshotChanged() override;
    void handleAsyncUpdate() override;

    // Runs `command` on the engine, on the worker.
    void Do (UnitWorker::Command command);
    // A menu command: refused while a unit is being worked on.
    bool DoUnlessUpdating (UnitWorker::Command command);

    // Writes the panel's report when one was asked for. While a view is being
    // shown (its widgets set, not yet laid out: a focus change on the way
    // asks for a report too) the report waits for the view's end.
    void ReportPanel();

    void CreateWidgets();
    void SetUpPanelLabel (juce::Label& label);
    // Where the lines, UPDATE and the spinner sit, from what they show (see
    // MainComponentPresentation.cpp): nothing over anything, everything
    // inside the faceplate's frame. Called whenever what is shown changes.
    void PlaceLines();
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
    std::unique_ptr<juce::Label> progressLabel;   // "42 %" beside the bar
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<FocusWhenOffered> updateAllButtonFocus;

    std::unique_ptr<juce::FileChooser> fileChooser;   // the last one, kept until replaced

    // Why the journal could not keep the last record (set on the worker),
    // shown on the quiet line; cleared when a run is asked for.
    mutable std::mutex journalTroubleLock;
    std::string journalTrouble;
    void JournalTrouble (const std::string& why);

    std::unique_ptr<UnitWorker> worker;      // owns the engine
    UnitWorker::Snapshot shown;              // the worker's, as last shown
    bool sideBySide = false;                 // "Update Side by Side"

    // Asked before a run the user may not expect; going ahead starts it for
    // the mode and the unit asked about.
    struct Confirmed
    {
        UpdateMode mode = UpdateMode::Standard;
        std::string uid;
        bool reinstall = false;
        bool allowOlder = false;   // a package older than what the unit runs, asked about on its own
    } confirmed;
    Question consentQuestion { [this] (bool goAhead) {
        ReturnFocusAfterQuestion();
        if (goAhead)
            Do ([what = confirmed] (UpdateEngine& e) {
                e.AllowOlderFile (what.allowOlder);
                e.StartUpdates (what.uid, what.mode, what.reinstall);
            });
    } };
    Question olderQuestion { [this] (bool goAhead) {
        ReturnFocusAfterQuestion();
        if (! goAhead)
            return;
        confirmed.allowOlder = true;
        AskConsentOrStart();
    } };
    // A question's window had the focus: the panel's window takes it back.
    void ReturnFocusAfterQuestion();
    // The consent the run needs, else the run at once, for `confirmed`.
    void AskConsentOrStart();

    std::function<void()> quitWhenNoUnitIsWritten;   // a confirmed quit waiting for the unit at work
    bool quitConfirmed = false;
    void QuitIfNoUnitIsWritten();
    // While a confirmed quit waits for the unit at work: a worker that has
    // not come back from a call for UnitWorker::stuckBound is not waited for.
    void QuitIfWorkerIsStuck();
    juce::TimedCallback stuckWatch { [this] { QuitIfWorkerIsStuck(); } };

    std::unique_ptr<PanelReport> report;   // only when asked for through the environment
    std::unique_ptr<PanelReport::PlacementWatcher> reportPlacement;
    UpdateView lastReported;               // as the report last gave it, progress in tenths
    bool showingView = false;              // inside Show
    bool reportWaits = false;              // a report was asked for inside Show

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
