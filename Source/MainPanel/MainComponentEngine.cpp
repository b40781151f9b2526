// The update engine: the UPDATE button starts a run, and the panel's 100 ms
// tick carries it, one step per tick, one unit after another: erase, one
// block per tick while the unit is ready, finalise, then the next unit.

#include "MainPanel/MainComponent.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"
#include "MainPanel/PaintNow.h"

#include <cstdio>

namespace
{
// The unit may stay not ready for 100 ticks in a row; the 101st ends the update.
constexpr uint32_t notReadyTickLimit = 101;

// A real erase takes seconds; five minutes without "erase done" is a unit
// that will not finish.
constexpr uint32_t eraseTickLimit = 3000;

const char* const powerCycleAndRetry = "Please power-cycle your VRX, and try again.";
const char* const noValidFile = "No valid firmware file is loaded.";
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == updateAllButton.get())
        StartUpdates();
}

void MainComponent::StartUpdates()
{
    setUpdateButtonState (false, false);
    unitsDone = 0;
    unitsExamined = 0;

    for (currentUnit = 0; currentUnit < client->unitList.size(); ++currentUnit)
    {
        if (StartNextUnit())
        {
            ReportPanel();
            return;
        }
    }

    // No unit needed work, or there was nothing to program it with.
    char text[200];
    if (updateMode == UpdateMode::File && ! HasValidFileImage())
        std::snprintf (text, sizeof text, "%s", noValidFile);
    else if (unitsExamined == 1)
        std::snprintf (text, sizeof text, "Unit is up to date.\n");
    else
        std::snprintf (text, sizeof text, "%d of %lu units are up to date.\n", int (unitsExamined),
                       (unsigned long) client->unitList.size());
    statusLabel->setText (text, juce::dontSendNotification);
    statusLabel->setVisible (true);
    versionLabel->setText ({}, juce::dontSendNotification);
    setUpdateButtonState (false, false);
    ReportPanel();
}

// Looks at the unit at currentUnit and starts it when it needs work. True
// when a unit is being worked on afterwards.
bool MainComponent::StartNextUnit()
{
    // Scans rebuild the list: a position past its end is the end.
    if (currentUnit >= client->unitList.size())
        return false;

    ++unitsExamined;
    client->ConnectUnit (client->unitList[currentUnit].service);
    if (client->GetTransferBuffer (transferBuffer, transferSize) == ClientStatus::Ok)
        bufferReady = true;

    // A unit that could not be opened is started all the same, without any
    // version or image decision made on what an earlier unit reported: the
    // next tick finds no transfer buffer and says that the update failed.
    if (! bufferReady)
    {
        StartUnit();
        return true;
    }

    client->ReadVersions (unitFirmwareVersion, unitSecondaryVersion);
    if (! ShouldStartUnit())
        return false;
    StartUnit();
    return true;
}

// The mode's decision for the connected unit; loads the embedded image it needs.
bool MainComponent::ShouldStartUnit()
{
    switch (updateMode)
    {
        case UpdateMode::File:
            return HasValidFileImage();
        case UpdateMode::FactoryReset:
            return true;
        case UpdateMode::Standard:
            if (unitFirmwareVersion >= FirmwareVersion::carried)
                return false;
            break;
        case UpdateMode::Tb3Upgrade:
            break;
    }

    const uint16_t deviceId = client->GetDeviceId();
    // An 0xA1xx unit that already runs newer firmware is left alone, before
    // anything is loaded.
    if (updateMode == UpdateMode::Tb3Upgrade && unitFirmwareVersion >= FirmwareVersion::tb3ReinstallLimit
        && (deviceId & 0x0F00) != 0)
        return false;

    const char* text = ChooseEmbeddedImage (deviceId, client->GetHardwareRevision(), updateMode);
    embeddedImage.reset();
    embeddedImage = HexImage::LoadText (text != nullptr ? text : "");
    return embeddedImage->IsValid();
}

void MainComponent::StartUnit()
{
    if (engineState != EngineState::Idle)
        return;

    deviceLabel->setVisible (true);
    engineState = EngineState::Erasing;
    if (sleepGuard == nullptr)
        sleepGuard = std::make_unique<SleepGuard>();
    eraseTicks = 0;
    notReadyTicks = 0;
    progress = 0.0;
    progressSlider->setValue (0.0, juce::dontSendNotification);
    reportedProgressStep = -1;
    client->BeginUpdate();
    statusLabel->setText (updateMode == UpdateMode::FactoryReset ? "Restoring..." : "Initializing...",
                          juce::dontSendNotification);
    statusLabel->setVisible (true);
    busyAnimation->setVisible (true);
    progressSlider->setVisible (false);
    messageLabel->setVisible (false);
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

    if (! bufferReady)
    {
        if (engineState == EngineState::Idle)
            return;
        // The unit went away, or could not be opened.
        StopWorking();
        deviceLabel->setText ("Error updating, try again.", juce::dontSendNotification);
        deviceLabel->setVisible (true);
        progressSlider->setVisible (false);
        ShowScanSummary();
        return;
    }

    switch (engineState)
    {
        case EngineState::Erasing: TickErasing(); break;
        case EngineState::Programming: TickProgramming(); break;
        case EngineState::Idle: break;
    }
}

void MainComponent::TickErasing()
{
    deviceLabel->setText (client->GetMessage(), juce::dontSendNotification);
    busyAnimation->setVisible (true);
    progressSlider->setVisible (false);

    bool done = false;
    const ClientStatus status = client->CheckErase (done);
    if (status != ClientStatus::Ok)
    {
        StopWorking();
        progressSlider->setVisible (false);
        deviceLabel->setText (client->GetMessage(), juce::dontSendNotification);
        char text[256];
        std::snprintf (text, sizeof text, "Error (%08x)", unsigned (status));
        statusLabel->setText (text, juce::dontSendNotification);
        statusLabel->setVisible (true);
        ReportPanel();
        return;
    }

    if (! done)
    {
        if (++eraseTicks >= eraseTickLimit)
            EndWithError ("error! (timeout)");
        return;
    }

    if (updateMode == UpdateMode::FactoryReset)
    {
        // A reset covers one unit: erased is done.
        ++unitsDone;
        engineState = EngineState::Idle;   // EndRun lets the machine sleep again
        notReadyTicks = 0;
        busyAnimation->setVisible (false);
        client->EndUpdate();
        EndRun (RunKind::Reset);
        return;
    }

    engineState = EngineState::Programming;
    notReadyTicks = 0;
    client->BeginProgramming();
    statusLabel->setText ("Programming...", juce::dontSendNotification);
    statusLabel->setVisible (true);
    ReportPanel();
}

void MainComponent::TickProgramming()
{
    deviceLabel->setText (client->GetMessage(), juce::dontSendNotification);

    bool ready = false;
    client->IsReadyForData (ready);
    if (! ready)
    {
        if (++notReadyTicks >= notReadyTickLimit)
            EndWithError ("error! (timeout)");
        return;
    }
    notReadyTicks = 0;

    HexImage* image = ImageOfTheMode();
    if (image == nullptr)
    {
        EndWithError ("error! (bad firmware data)");
        return;
    }
    if (image->AtEnd())
    {
        FinaliseUnit();
        return;
    }

    if (transferSize != 0)
    {
        uint32_t start = 0;
        const uint32_t length = image->ReadChunk (transferBuffer, transferSize, start);
        // A damaged record: what follows it cannot be trusted, so nothing
        // more of this image goes to the unit.
        if (image->HasFailed())
        {
            EndWithError ("error! (bad firmware data)");
            return;
        }
        if (length > 0)
        {
            busyAnimation->setVisible (false);
            // A block the unit refused leaves a gap in its image.
            if (client->WriteBlock (transferBuffer, length, start) != ClientStatus::Ok)
            {
                EndWithError ("error! (block refused)");
                return;
            }
            progress = image->Progress();
            ShowProgress();
        }
    }

    if (progress >= 1.0)
        FinaliseUnit();
}

void MainComponent::ShowProgress()
{
    progressSlider->setValue (progress, juce::sendNotificationAsync);
    progressSlider->setVisible (true);

    const int step = int (progress * 10.0);
    if (step != reportedProgressStep)
    {
        reportedProgressStep = step;
        ReportPanel();
    }
}

void MainComponent::FinaliseUnit()
{
    engineState = EngineState::Idle;
    progress = 1.0;
    progressSlider->setVisible (false);
    statusLabel->setText ("Finalizing...", juce::dontSendNotification);
    statusLabel->setVisible (true);
    busyAnimation->setVisible (true);

    // The unit keeps the message thread while it commits its image: show
    // what is happening before the window stands still.
    PaintNow (*this);
    ReportPanel();

    if (client->FinalizeUpdate() != ClientStatus::Ok)
    {
        EndWithError ("error!");
        return;
    }

    busyAnimation->setVisible (false);
    ++unitsDone;
    if (currentUnit < client->unitList.size())
        ++currentUnit;
    if (StartNextUnit())
    {
        ReportPanel();
        return;
    }
    EndRun (RunKind::Update);
}

// The run's last words: how many units were updated (or reset) and the
// request to power-cycle them. The mode goes back to Standard.
void MainComponent::EndRun (RunKind kind)
{
    sleepGuard.reset();
    if (updateMode != UpdateMode::Standard)
    {
        updateMode = UpdateMode::Standard;
        infoLabel->setText (InstalledVersionText(), juce::dontSendNotification);
    }
    setUpdateButtonState (false, false);
    deviceLabel->setText ({}, juce::dontSendNotification);
    versionLabel->setText ({}, juce::dontSendNotification);
    char text[200];
    const auto unitCount = (unsigned long) client->unitList.size();
    if (kind == RunKind::Reset)
        std::snprintf (text, sizeof text, "%d of %lu units reset.\n", int (unitsDone), unitCount);
    else
        std::snprintf (text, sizeof text, "%d of %lu units updated.\n", int (unitsDone), unitCount);
    deviceLabel->setText (text, juce::dontSendNotification);
    deviceLabel->setVisible (true);
    statusLabel->setVisible (false);
    std::snprintf (text, sizeof text, "Please power-cycle your VRX unit%s.", unitsDone >= 2 ? "s" : "");
    messageLabel->setText (text, juce::dontSendNotification);
    messageLabel->setVisible (true);
    ReportPanel();
}

// Ends the unit's update where it stands, as the programming time-out and a
// failed finalise do: the image is rewound, so that the next run programs it
// from the start. The spinner is left as it was.
void MainComponent::EndWithError (const char* status)
{
    StopWorking();
    setUpdateButtonState (false, false);
    progress = 1.0;
    progressSlider->setVisible (false);
    statusLabel->setText (status, juce::dontSendNotification);
    statusLabel->setVisible (true);
    messageLabel->setText (powerCycleAndRetry, juce::dontSendNotification);
    messageLabel->setVisible (true);
    if (HexImage* image = ImageOfTheMode())
        image->Rewind();
    ReportPanel();
}

// No unit is being worked on any more, and none will be in this run: the
// machine may sleep again.
void MainComponent::StopWorking()
{
    engineState = EngineState::Idle;
    sleepGuard.reset();
}

HexImage* MainComponent::ImageOfTheMode() const
{
    return updateMode == UpdateMode::File ? fileImage.get() : embeddedImage.get();
}

bool MainComponent::SetUpdateMode (UpdateMode mode)
{
    if (engineState != EngineState::Idle)
        return false;
    updateMode = mode;
    return true;
}

bool MainComponent::ReplaceFileImage (std::unique_ptr<HexImage> image)
{
    if (engineState != EngineState::Idle)
        return false;
    fileImage.reset();   // its stream closes before the new image is kept
    fileImage = std::move (image);
    return true;
}

void MainComponent::ReportPanel()
{
    if (report != nullptr)
        report->Write (*this, *deviceLabel, *statusLabel, *messageLabel, *updateAllButton, *progressSlider, *busyAnimation);
}
