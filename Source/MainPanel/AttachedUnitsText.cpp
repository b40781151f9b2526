#include "MainPanel/AttachedUnitsText.h"

#include "Firmware/FirmwareVersion.h"
#include "Update/RunPlan.h"

#include <cstdio>
#include <cstring>

namespace
{
// What the unit needs, as the scan summary and a run judge it
// (JudgeUnitOfList). The file and factory-reset modes work on the unit
// whatever it runs: here it says what its firmware needs.
const char* Needs (const UnitRecord& unit, const std::vector<UnitRecord>& units, UpdateMode mode, UnitStanding::Kind standing)
{
    if (unit.status == ClientStatus::InUse)
        return "in use by another application";
    if (unit.status == ClientStatus::NotAllowed)
        return "VRX Updater is not allowed to reach its driver";
    // Whether a power-cycle is due the summary says, once the unit has not
    // answered for long enough.
    if (unit.status == ClientStatus::Waiting)
        return "has not answered yet";
    if (unit.status != ClientStatus::Ok)
        return "not answering";
    const UpdateMode firmwareMode = mode == UpdateMode::Tb3Upgrade ? UpdateMode::Tb3Upgrade : UpdateMode::Standard;
    switch (JudgeUnitOfList (unit, units, firmwareMode, standing))
    {
        case UnitNeed::AwaitingPowerCycle: return "awaiting its power-cycle";
        case UnitNeed::Interrupted: return "its update was interrupted, needs updating";
        case UnitNeed::Update:
            if (standing == UnitStanding::Kind::WithoutFirmware)
                return "left without firmware by a failed update, needs updating";
            return firmwareMode == UpdateMode::Tb3Upgrade && unit.upgradeCandidate ? "needs the TB3 upgrade" : "needs updating";
        case UnitNeed::NoImage: return ReasonWords (LeftReason::NoImage);
        case UnitNeed::SharedUid: return ReasonWords (LeftReason::SharedUid);
        case UnitNeed::UpToDate: return "up to date";
        case UnitNeed::InUse:
        case UnitNeed::NotAllowed:
        case UnitNeed::NotAnswering:
        case UnitNeed::Waiting: break;
    }
    return "not answering";
}

std::string Line (const UnitRecord& unit, const std::vector<UnitRecord>& units, UpdateMode mode, UnitStanding::Kind standing)
{
    std::string line = unit.uid[0] != '\0' ? std::string (unit.uid, strnlen (unit.uid, sizeof unit.uid)) : "(no UID)";
    char text[64];
    if (unit.deviceId != 0)
        std::snprintf (text, sizeof text, ": device-id 0x%04X", unsigned (unit.deviceId));
    else
        std::snprintf (text, sizeof text, ": device-id unknown");
    line += text;

    // Revision and firmware are read only from a unit that answers.
    if (unit.status == ClientStatus::Ok)
    {
        std::snprintf (text, sizeof text, ", hardware revision %u, firmware ", unsigned (unit.hardwareRevision));
        line += text + FirmwareVersion::Text (unit.firmwareVersion);
    }
    return line + ", " + Needs (unit, units, mode, standing);
}
}

std::string AttachedUnitsText::Describe (const std::vector<UnitRecord>& units, UpdateMode mode, const UnitStandings& standings)
{
    if (units.empty())
        return "No VRX units attached.";

    char heading[48];
    std::snprintf (heading, sizeof heading, "%zu VRX unit%s attached:", units.size(), units.size() == 1 ? "" : "s");
    std::string text = heading;
    for (const UnitRecord& unit : units)
    {
        const auto found = standings.find (unit.uid);
        text += "\n" + Line (unit, units, mode, found != standings.end() ? found->second.kind : UnitStanding::Kind::Normal);
    }
    return text;
}
