#include "MainPanel/MainComponent.h"

#include "History/HistoryJournal.h"
#include "MainPanel/FocusWhenOffered.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"
#include "Update/ConsentWords.h"

#include <algorithm>
#include <iostream>

namespace
{
// The unit may take this long between status polls while it finalises.
constexpr std::chrono::milliseconds finalizePollWait = std::chrono::seconds (10);
}

MainComponent::MainComponent (UnitWorker::Pace pace)
    : MainComponent ([] { return CreateDriverClient (finalizePollWait); }, pace)
{
}

MainComponent::MainComponent (const ClientFactory& makeClient, UnitWorker::Pace pace)
{
    // The window behind is transparent, so the desktop shows faintly through.
    setOpaque (false);

    CreateWidgets();
    SetUpKeyboard();
    SetUpAccessibility();
    setSize (400, 200);

    // Ready before Initialize, whose scan brings the first summary.
    report = PanelReport::FromEnvironment();
    if (report != nullptr)
        reportPlacement = std::make_unique<PanelReport::PlacementWatcher> (*this, [this] { ReportPanel(); });

    // Painted at once; the worker's first scan replaces the device line.
    UpdateView first;
    first.info = { UpdateEngine::InstalledVersionText(), true };
    first.device = { lookingForUnits, true };
    first.version = { {}, true };
    first.buttonEnabled = false;   // nothing to update before a unit is found
    first.buttonVisible = false;
    Show (first);
    // The journal of updates: every unit's update is recorded before it is
    // erased and when it ends, whatever ends the program.
    auto makeJournal = [this] () -> std::unique_ptr<UpdateJournal> {
        return std::make_unique<HistoryJournal> (HistoryLog (HistoryLog::DefaultFile()), "window",
                                                 [this] (const std::string& why) { JournalTrouble (why); });
    };
    worker = std::make_unique<UnitWorker> (makeClient, static_cast<UnitWorker::Listener&> (*this), pace,
                                           UnitWorker::Clock {}, makeJournal);
}

MainComponent::~MainComponent()
{
    reportPlacement.reset();

    // The worker, the engine and its client go first, while every widget
    // still exists: the worker must not announce a snapshot to a panel that
    // is gone.
    worker.reset();
    cancelPendingUpdate();

    // No widget may keep a look-and-feel that is about to be deleted.
    versionLabel->setLookAndFeel (nullptr);
    deviceLabel->setLookAndFeel (nullptr);
    messageLabel->setLookAndFeel (nullptr);
    infoLabel->setLookAndFeel (nullptr);
    progressSlider->setLookAndFeel (nullptr);
    progressLabel->setLookAndFeel (nullptr);
    statusLabel->setLookAndFeel (nullptr);
}

std::unique_ptr<Halvo_VRX_UpdateClientLibrary> MainComponent::CreateDriverClient (
    std::chrono::milliseconds pollWait, std::function<void (std::chrono::milliseconds)> sleeper)
{
    auto driverClient = std::make_unique<VRX_UpdateClientInterface> (pollWait, std::move (sleeper));
    driverClient->SetUpNotifications();
    return driverClient;
}

// On the worker: said where the user looks, and on standard error.
void MainComponent::JournalTrouble (const std::string& why)
{
    std::cerr << "VRXUpdater: an update is not in the history of updates (" << why << ")\n";
    {
        const std::lock_guard<std::mutex> guard (journalTroubleLock);
        journalTrouble = why;
    }
    triggerAsyncUpdate();
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == updateAllButton.get())
        StartUpdates();
}

void MainComponent::StartUpdates()
{
    // A new run says anew whether it is recorded.
    {
        const std::lock_guard<std::mutex> guard (journalTroubleLock);
        journalTrouble.clear();
    }
    const UpdateMode mode = Mode();
    std::vector<UnitRecord> units = Units();
    // The file and factory-reset modes work on one unit: the one the panel names.
    const bool oneUnitMode = mode == UpdateMode::File || mode == UpdateMode::FactoryReset;
    if (oneUnitMode)
    {
        const std::string uid = OneUnit();
        units.erase (std::remove_if (units.begin(), units.end(), [&uid] (const UnitRecord& unit) { return uid != unit.uid; }),
                     units.end());
    }
    confirmed = { mode, oneUnitMode && ! units.empty() ? units.front().uid : "", false, false };

    // A package older than what the unit runs is a question of its own.
    if (mode == UpdateMode::File && shown.filePackage != nullptr && ! units.empty())
    {
        const UnitRecord& unit = units.front();
        const auto fit = JudgePackageFit (*shown.filePackage, FileName(),
                                          { unit.uid, unit.deviceId, unit.hardwareRevision, unit.firmwareVersion }, {});
        if (fit.verdict == PackageFit::Verdict::Older)
        {
            olderQuestion.Ask ({ "Older firmware", fit.words + " Install the older firmware?", "Cancel", "Install older" });
            return;
        }
    }
    AskConsentOrStart();
}

void MainComponent::AskConsentOrStart()
{
    std::vector<UnitRecord> units = Units();
    if (confirmed.mode == UpdateMode::File || confirmed.mode == UpdateMode::FactoryReset)
        units.erase (std::remove_if (units.begin(), units.end(), [this] (const UnitRecord& unit) { return confirmed.uid != unit.uid; }),
                     units.end());
    if (const auto consent = ConsentFor (confirmed.mode, units, FileName(), &shown.standings, shown.filePackage.get()))
    {
        consentQuestion.Ask ({ consent->title, consent->question, "Cancel", consent->confirm });
        return;
    }
    Do ([what = confirmed] (UpdateEngine& e) {
        e.AllowOlderFile (what.allowOlder);
        e.StartUpdates (what.uid, what.mode);
    });
}

void MainComponent::Do (UnitWorker::Command command)
{
    worker->Post (std::move (command));
}

bool MainComponent::DoUnlessUpdating (UnitWorker::Command command)
{
    // The engine refuses as well; asking first spares a command that would
    // make no difference.
    if (IsUpdatingUnit())
        return false;
    Do (std::move (command));
    // Chosen from the menu: UPDATE has the focus again once it is offered.
    updateAllButtonFocus->ReturnAfterPopUp();
    return true;
}

bool MainComponent::SelectTb3Upgrade()
{
    return DoUnlessUpdating ([] (UpdateEngine& e) { e.SelectTb3Upgrade(); });
}

bool MainComponent::SelectFactoryReset()
{
    return DoUnlessUpdating ([] (UpdateEngine& e) { e.SelectFactoryReset(); });
}

bool MainComponent::SelectStandardUpdate()
{
    return DoUnlessUpdating ([] (UpdateEngine& e) { e.SelectStandard(); });
}

bool MainComponent::HoldRunsForQuit()
{
    return worker->HoldRunsForQuit();
}

void MainComponent::ResumeRuns()
{
    worker->ResumeRuns();
}

bool MainComponent::UnitAtWork() const
{
    return worker->Latest().UpdatingUnit();
}

void MainComponent::QuitWhenNoUnitIsWritten (std::function<void()> quit)
{
    quitWhenNoUnitIsWritten = std::move (quit);
    quitConfirmed = true;
    worker->EndRunForQuit();
    stuckWatch.startTimer (250);
    QuitIfNoUnitIsWritten();
}

void MainComponent::QuitIfWorkerIsStuck()
{
    if (! quitWhenNoUnitIsWritten)
    {
        stuckWatch.stopTimer();
        return;
    }
    if (worker->BusyFor() < UnitWorker::stuckBound)
        return;
    // The end of the program finds the worker stuck too, and says so.
    stuckWatch.stopTimer();
    auto quit = std::move (quitWhenNoUnitIsWritten);
    quitWhenNoUnitIsWritten = nullptr;
    quit();
}

UnitWorker::Ending MainComponent::FinishWorker()
{
    stuckWatch.stopTimer();
    return worker->Finish();
}

// Called with every view shown: the quit goes once the run has ended.
void MainComponent::QuitIfNoUnitIsWritten()
{
    if (! quitWhenNoUnitIsWritten)
        return;
    if (worker->Latest().InRun())
        return;
    // Called once: the program is on its way out.
    stuckWatch.stopTimer();
    auto quit = std::move (quitWhenNoUnitIsWritten);
    quitWhenNoUnitIsWritten = nullptr;
    quit();
}

void MainComponent::ShowScanSummary()
{
    Do ([] (UpdateEngine& e) { e.ShowScanSummary(); });
}

bool MainComponent::IsUpdatingUnit() const
{
    // The pending commands first: one that ends between the two reads has
    // published its snapshot by then.
    return worker->HasPendingCommands() || worker->Latest().InRun();
}

UpdateMode MainComponent::Mode() const
{
    return shown.mode;
}

std::vector<UnitRecord> MainComponent::Units() const
{
    return shown.units;
}

std::string MainComponent::FileName() const
{
    return shown.fileName;
}

std::string MainComponent::OneUnit() const
{
    return shown.oneUnit;
}

void MainComponent::SetSideBySide (bool on)
{
    sideBySide = on;
    const size_t jobs = on ? UpdateEngine::allAtOnce : 1;
    worker->Post ([jobs] (UpdateEngine& e) { e.SetJobs (jobs); });
}

bool MainComponent::ChooseUnit (const std::string& uid)
{
    return DoUnlessUpdating ([uid] (UpdateEngine& e) { e.ChooseUnit (uid); });
}

void MainComponent::SnapshotChanged()
{
    triggerAsyncUpdate();
}

void MainComponent::handleAsyncUpdate()
{
    shown = worker->Latest();
    Show (shown.view);
    if (onShown)
        onShown();
}

void MainComponent::Show (const UpdateView& view)
{
    showingView = true;
    const auto line = [] (juce::Label& label, const ViewLine& shown) {
        label.setText (juce::String::fromUTF8 (shown.text.c_str()), juce::dontSendNotification);
        label.setVisible (shown.visible);
    };
    line (*infoLabel, view.info);
    line (*deviceLabel, view.device);
    {
        // Records lost matter beyond this session: they take the quiet line.
        const std::lock_guard<std::mutex> guard (journalTroubleLock);
        line (*versionLabel, journalTrouble.empty() ? view.version : ViewLine { notRecorded + journalTrouble, true });
    }
    line (*statusLabel, view.status);
    line (*messageLabel, view.message);
    if (updateAllButton->isEnabled() != view.buttonEnabled || updateAllButton->isVisible() != view.buttonVisible)
        setUpdateButtonState (view.buttonEnabled, view.buttonVisible);
    busyAnimation->setVisible (view.busy);
    if (progressSlider->getValue() != view.progress)
        progressSlider->setValue (view.progress, juce::sendNotificationAsync);
    progressSlider->setVisible (view.progressVisible);
    progressLabel->setText (progressSlider->getTextFromValue (view.progress), juce::dontSendNotification);
    progressLabel->setVisible (view.progressVisible);
    PlaceLines();

    // The engine shows its view on every tick; the report (a text and a
    // picture) is written only when what it says changes: programming in
    // tenths, everything else at once.
    UpdateView reported = view;
    reported.progress = view.progressVisible ? double (int (view.progress * 10.0)) : 0.0;
    reported.bytesSent = 0;
    showingView = false;
    if (report != nullptr && (reported != lastReported || reportWaits))
    {
        lastReported = reported;
        ReportPanel();
    }
    QuitIfNoUnitIsWritten();
}

void MainComponent::RunEnded (const RunPlan&)
{
    // Every unit of the run is in the journal already, written as it went.
}

void MainComponent::ReportPanel()
{
    reportWaits = showingView;
    if (report != nullptr && ! showingView)
        report->Write (*this, *deviceLabel, *statusLabel, *messageLabel, *updateAllButton, *progressSlider, *progressLabel,
                       *busyAnimation);
}
