#include "Update/ScanSummary.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"

#include <cstdio>

UnitNeed JudgeUnit (const UnitRecord& unit, UpdateMode mode, bool withoutFirmware)
{
    if (unit.status == ClientStatus::InUse)
        return UnitNeed::InUse;
    if (unit.status != ClientStatus::Ok)
        return UnitNeed::NotAnswering;
    if (mode == UpdateMode::FactoryReset || mode == UpdateMode::File)
        return UnitNeed::Update;
    // Version words compare as unsigned numbers.
    if (withoutFirmware || FirmwareVersion::WantsCarried (unit.deviceId, unit.firmwareVersion, mode == UpdateMode::Tb3Upgrade))
        return ChooseEmbeddedImage (unit.deviceId, unit.hardwareRevision, mode) != nullptr ? UnitNeed::Update
                                                                                            : UnitNeed::NoImage;
    return UnitNeed::UpToDate;
}

ScanSummary SummariseUnits (const UnitListState& list)
{
    ScanSummary summary;
    const unsigned long unitCount = list.units.size();
    char text[200] = {};

    int inUse = 0;
    int notAnswering = 0;
    int needUpdating = 0;
    int noImage = 0;
    for (const UnitRecord& unit : list.units)
    {
        const bool withoutFirmware = list.withoutFirmware != nullptr && list.withoutFirmware->count (unit.uid) > 0;
        switch (JudgeUnit (unit, list.mode, withoutFirmware))
        {
            case UnitNeed::InUse: ++inUse; break;
            case UnitNeed::NotAnswering: ++notAnswering; break;
            case UnitNeed::Update: ++needUpdating; break;
            case UnitNeed::NoImage: ++noImage; break;
            case UnitNeed::UpToDate: break;
        }
    }

    const auto offer = [&summary] (bool enabled, bool visible) {
        summary.buttonEnabled = enabled;
        summary.buttonVisible = visible;
    };

    if (! list.serviceProblem.empty())
    {
        // Not "no units": nobody could be asked.
        std::snprintf (text, sizeof text, "Cannot reach the VRX unit service (%s).", list.serviceProblem.c_str());
        offer (false, false);
        summary.retryService = true;
    }
    else if (unitCount == 0)
    {
        std::snprintf (text, sizeof text, "No VRX units found.");
        offer (false, false);
    }
    else if (inUse > 0)
    {
        std::snprintf (text, sizeof text, "VRX unit in use, please close all applications.");
        offer (false, true);
        summary.rescan = true;
    }
    else if (notAnswering > 0)
    {
        std::snprintf (text, sizeof text, "Error communicating, please power-cycle VRX units.");
        offer (false, true);
    }
    else if (list.mode == UpdateMode::File && ! list.fileReady)
    {
        // A file mode whose file is gone or damaged offers nothing.
        std::snprintf (text, sizeof text, "No valid firmware file is loaded.");
        offer (false, true);
    }
    else if (list.mode == UpdateMode::FactoryReset || list.mode == UpdateMode::File)
    {
        // Both modes work on exactly one unit; with more they name the one
        // they will work on, and the File menu chooses another.
        const bool reset = list.mode == UpdateMode::FactoryReset;
        if (unitCount == 1)
            std::snprintf (text, sizeof text, reset ? "Unit will be restored to factory default."
                                                    : "Unit will update to provided file.");
        else
        {
            std::snprintf (text, sizeof text, reset ? "%s will be restored to factory default." : "%s will update to provided file.",
                           list.oneUnit.c_str());
            char found[200];
            std::snprintf (found, sizeof found, "%lu units found: choose another in the File menu.", unitCount);
            summary.status = found;
        }
        offer (true, true);
    }
    else if (needUpdating == 0 && noImage > 0)
    {
        // Below the carried version, but nothing here fits: never "up to date".
        if (unitCount == 1)
            std::snprintf (text, sizeof text, "No firmware in this program fits this unit.");
        else
            std::snprintf (text, sizeof text, "No firmware in this program fits %d of %lu units.", noImage, unitCount);
        offer (false, true);
    }
    else if (needUpdating == 0)
    {
        if (unitCount == 1)
            std::snprintf (text, sizeof text, "Unit is up to date.\n");
        else
            std::snprintf (text, sizeof text, "%lu of %lu units are up to date.\n", unitCount, unitCount);
        offer (false, true);
    }
    else
    {
        const char* needs = needUpdating == 1 ? "s" : "";
        if (unitCount == 1)
            std::snprintf (text, sizeof text, "%d unit%s need%s updating.", needUpdating, needUpdating == 1 ? "" : "s", needs);
        else
            std::snprintf (text, sizeof text, "%d of %lu unit%s need%s updating.", needUpdating, unitCount, "s", needs);
        offer (true, true);
    }

    summary.device = text;
    return summary;
}
