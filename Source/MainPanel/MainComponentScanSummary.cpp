// The client's events and the scan summary: what the panel makes of the unit
// list after every scan.

#include "MainPanel/MainComponent.h"

#include "Firmware/FirmwareVersion.h"

#include <cstdio>

namespace
{
enum class UnitClass
{
    InUse,
    NotAnswering,
    NeedsUpdating,
    UpToDate
};

UnitClass Classify (const UnitRecord& unit, UpdateMode mode)
{
    if (unit.status == ClientStatus::InUse)
        return UnitClass::InUse;
    if (unit.status != ClientStatus::Ok)
        return UnitClass::NotAnswering;
    // Version words compare as unsigned numbers.
    if (unit.firmwareVersion < FirmwareVersion::carried || mode == UpdateMode::FactoryReset
        || (mode == UpdateMode::Tb3Upgrade && unit.upgradeCandidate))
        return UnitClass::NeedsUpdating;
    return UnitClass::UpToDate;
}
}

void MainComponent::OnClientEvent (void* context, int event, int)
{
    auto* panel = static_cast<MainComponent*> (context);
    if (panel == nullptr)
        return;

    if (event == static_cast<int> (ClientEvent::Disconnected))
    {
        // The unit's transfer buffer and the image loaded for it are gone with it.
        panel->bufferReady = false;
        panel->messageLabel->setText ({}, juce::dontSendNotification);
        panel->messageLabel->setVisible (false);
        panel->embeddedImage.reset();
    }
    else if (event == static_cast<int> (ClientEvent::ScanFinished))
    {
        panel->ShowScanSummary();
    }
}

void MainComponent::ShowScanSummary()
{
    SummariseUnitList();
    ReportPanel();
}

void MainComponent::SummariseUnitList()
{
    statusLabel->setVisible (false);
    busyAnimation->setVisible (false);
    messageLabel->setText ({}, juce::dontSendNotification);
    messageLabel->setVisible (false);

    // A scan during a run must not touch the run's own lines or the button.
    if (engineState != EngineState::Idle)
        return;

    const auto& units = client->unitList;
    const unsigned long unitCount = units.size();
    char text[200] = {};

    int inUse = 0;
    int notAnswering = 0;
    int needUpdating = 0;
    for (const UnitRecord& unit : units)
    {
        switch (Classify (unit, updateMode))
        {
            case UnitClass::InUse: ++inUse; break;
            case UnitClass::NotAnswering: ++notAnswering; break;
            case UnitClass::NeedsUpdating: ++needUpdating; break;
            case UnitClass::UpToDate: break;
        }
    }

    if (unitCount == 0)
    {
        std::snprintf (text, sizeof text, "No VRX units found.");
        setUpdateButtonState (false, false);
    }
    else if (inUse > 0)
    {
        std::snprintf (text, sizeof text, "VRX unit in use, please close all applications.");
        setUpdateButtonState (false, true);
        rescanRequested = true;
    }
    else if (notAnswering > 0)
    {
        std::snprintf (text, sizeof text, "Error communicating, please power-cycle VRX units.");
        setUpdateButtonState (false, true);
    }
    else if (updateMode == UpdateMode::File && ! HasValidFileImage())
    {
        // A file mode whose file is gone or damaged offers nothing.
        std::snprintf (text, sizeof text, "No valid firmware file is loaded.");
        setUpdateButtonState (false, true);
    }
    else if (updateMode == UpdateMode::FactoryReset || updateMode == UpdateMode::File)
    {
        // Both modes work on exactly one unit; with more they refuse and say how many there are.
        const bool reset = updateMode == UpdateMode::FactoryReset;
        if (unitCount == 1)
        {
            setUpdateButtonState (true, true);
            std::snprintf (text, sizeof text, reset ? "Unit will be restored to factory default."
                                                    : "Unit will update to provided file.");
        }
        else
        {
            std::snprintf (text, sizeof text, reset ? "Factory reset only applies to a single unit."
                                                    : "File update only applies to a single unit.");
            deviceLabel->setText (text, juce::dontSendNotification);
            deviceLabel->setVisible (true);
            setUpdateButtonState (false, false);
            std::snprintf (text, sizeof text, "%lu unit%s found.", unitCount, unitCount == 1 ? "" : "s");
            statusLabel->setText (text, juce::dontSendNotification);
            statusLabel->setVisible (true);
            return;
        }
    }
    else if (needUpdating == 0)
    {
        if (unitCount == 1)
            std::snprintf (text, sizeof text, "Unit is up to date.\n");
        else
            std::snprintf (text, sizeof text, "%lu of %lu units are up to date.\n", unitCount, unitCount);
        setUpdateButtonState (false, true);
    }
    else
    {
        const char* needs = needUpdating == 1 ? "s" : "";
        if (unitCount == 1)
            std::snprintf (text, sizeof text, "%d unit%s need%s updating.", needUpdating,
                           needUpdating == 1 ? "" : "s", needs);
        else
            std::snprintf (text, sizeof text, "%d of %lu unit%s need%s updating.", needUpdating, unitCount, "s", needs);
        setUpdateButtonState (true, true);
    }

    // Also in the file mode: a stale "Unit will update to provided file."
    // must not stay on screen once the unit is gone, held or silent.
    deviceLabel->setText (text, juce::dontSendNotification);
    deviceLabel->setVisible (true);
}
