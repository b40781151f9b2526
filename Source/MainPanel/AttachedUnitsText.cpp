#include "MainPanel/AttachedUnitsText.h"

#include "Firmware/FirmwareVersion.h"

#include <cstdio>
#include <cstring>

namespace
{
// Compared as the scan summary compares them: version words as unsigned numbers.
const char* Needs (const UnitRecord& unit, UpdateMode mode, UnitStanding::Kind standing)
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
    if (standing == UnitStanding::Kind::AwaitingPowerCycle)
        return "awaiting its power-cycle";
    if (standing == UnitStanding::Kind::Interrupted)
        return "its update was interrupted, needs updating";
    if (standing == UnitStanding::Kind::WithoutFirmware)
        return "left without firmware by a failed update, needs updating";
    if (mode == UpdateMode::Tb3Upgrade && unit.upgradeCandidate)
        return "needs the TB3 upgrade";
    return unit.firmwareVersion < FirmwareVersion::carried ? "needs updating" : "up to date";
}

std::string Line (const UnitRecord& unit, UpdateMode mode, UnitStanding::Kind standing)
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
    return line + ", " + Needs (unit, mode, standing);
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
        text += "\n" + Line (unit, mode, found != standings.end() ? found->second.kind : UnitStanding::Kind::Normal);
    }
    return text;
}
