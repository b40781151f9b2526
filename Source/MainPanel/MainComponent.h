#pragma once

#include "Firmware/HexImage.h"
#include "Firmware/UpdateMode.h"
#include "LookAndFeel/FilmstripAnimation.h"
#include "LookAndFeel/LightweightFilmstrip_LAF.h"
#include "LookAndFeel/VRXStatus_LAF.h"
#include "MainPanel/PanelReport.h"
#include "Platform/SleepGuard.h"
#include "UnitAccess/UpdateClientLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class FocusWhenOffered;

// Where the update engine stands with the unit it works on.
enum class EngineState : int32_t
{
    Idle = 0,          // no unit is being worked on
    Erasing = 1,       // the erase was started and is being polled
    Programming = 2    // blocks are being written
};

// The main window's content: a fixed 400 x 200 panel with the faceplate
// picture, three centred information lines, the UPDATE button, a busy
// spinner, a progress bar and two status lines. The update engine, the scan
// summary and the file update drive its widgets; only the presentation code
// creates, places and styles them.
//
// The panel owns the one update client. Everything here, the client's events
// included, runs on the message thread, so nothing is locked.
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Timer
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

    // The UPDATE button's action: resets the run and starts the first unit
    // that needs work; the timer carries the run from there.
    void StartUpdates();

    // True while a unit is being erased or programmed: quitting now could
    // leave it without firmware.
    bool IsUpdatingUnit() const noexcept { return engineState != EngineState::Idle; }

    // The mode and the file image of a run stay fixed until it ends: while a
    // unit is being worked on these refuse and return false.
    bool SetUpdateMode (UpdateMode mode);
    bool ReplaceFileImage (std::unique_ptr<HexImage> image);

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

    // Words the client's unit list and offers the UPDATE button or not. While
    // a unit is being updated it only hides the status line, the spinner and
    // the message. Writes the panel's report afterwards, when there is one.
    void ShowScanSummary();

private:
    friend class MainComponentTestAccess;

    // The client's ClientCallback; `context` is the panel.
    static void OnClientEvent (void* context, int event, int reserved);

    void SummariseUnitList();

    // The engine's steps (MainComponentEngine.cpp).
    bool StartNextUnit();
    bool ShouldStartUnit();
    void StartUnit();
    void TickErasing();
    void TickProgramming();
    void FinaliseUnit();
    enum class RunKind { Update, Reset };
    void EndRun (RunKind kind);
    void EndWithError (const char* status);
    void StopWorking();
    HexImage* ImageOfTheMode() const;
    void ShowProgress();

    // Writes the panel's report when one was asked for.
    void ReportPanel();

    void CreateWidgets();
    void SetUpPanelLabel (juce::Label& label);
    void SetUpKeyboard();
    void SetUpAccessibility();

    // The first information line: the firmware version the program installs.
    static juce::String InstalledVersionText();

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

    // The update state the engine, the scan summary, the file update and the
    // menu commands share; touched on the message thread only.
    std::unique_ptr<Halvo_VRX_UpdateClientLibrary> client;
    EngineState engineState = EngineState::Idle;
    UpdateMode updateMode = UpdateMode::Standard;
    uint32_t notReadyTicks = 0;        // programming ticks in a row on which the unit was not ready
    uint32_t eraseTicks = 0;           // erasing ticks in a row without "erase done"
    uint32_t unitsDone = 0;            // units finalised or reset in the current run
    uint32_t unitsExamined = 0;        // units looked at in the current run
    size_t currentUnit = SIZE_MAX;     // a position in the client's unit list, which scans rebuild;
                                       // at or past its end means none
    uint8_t* transferBuffer = nullptr; // the client's, not owned
    uint32_t transferSize = 0;         // bytes in transferBuffer
    bool bufferReady = false;          // the current unit's transfer buffer was obtained
    uint32_t unitFirmwareVersion = 0;
    uint32_t unitSecondaryVersion = 0;
    double progress = 0.0;             // of the current unit, 0 to 1
    std::unique_ptr<HexImage> embeddedImage;
    std::unique_ptr<HexImage> fileImage;
    bool rescanRequested = false;      // a unit is in use: the next tick scans again
    std::unique_ptr<juce::FileChooser> fileChooser;   // the last one, kept until replaced

    bool HasValidFileImage() const { return fileImage != nullptr && fileImage->IsValid(); }

    // Keeps the machine awake from the start of a unit until the engine is
    // idle at the end of the run, finalising and the hand-over to the next
    // unit included; every way back to Idle lets it go.
    std::unique_ptr<SleepGuard> sleepGuard;

    std::unique_ptr<PanelReport> report;   // only when asked for through the environment
    std::unique_ptr<PanelReport::PlacementWatcher> reportPlacement;
    int reportedProgressStep = -1;         // the report follows programming in tenths

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
