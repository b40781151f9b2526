#include "Update/ScanSummary.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"
#include "Update/PreEraseCheck.h"

#include <cstdio>

UnitNeed JudgeUnit (const UnitRecord& unit, UpdateMode mode, UnitStanding::Kind standing, bool answerOverdue)
{
    if (unit.status == ClientStatus::InUse)
        return UnitNeed::InUse;
    if (unit.status == ClientStatus::NotAllowed)
        return UnitNeed::NotAllowed;
    if (unit.status != ClientStatus::Ok)
        return answerOverdue ? UnitNeed::NotAnswering : UnitNeed::Waiting;
    // The file and factory-reset modes are asked for one unit by name, and
    // asked about first: they may work on a unit awaiting its power-cycle.
    if (mode == UpdateMode::FactoryReset || mode == UpdateMode::File)
        return UnitNeed::Update;
    if (standing == UnitStanding::Kind::AwaitingPowerCycle)
        return UnitNeed::AwaitingPowerCycle;
    const bool withoutFirmware = standing == UnitStanding::Kind::WithoutFirmware || standing == UnitStanding::Kind::Interrupted;
    // Version words compare as unsigned numbers.
    if (withoutFirmware || FirmwareVersion::WantsCarried (unit.deviceId, unit.firmwareVersion, mode == UpdateMode::Tb3Upgrade))
    {
        if (ChooseEmbeddedImage (unit.deviceId, unit.hardwareRevision, mode) == nullptr)
            return UnitNeed::NoImage;
        return standing == UnitStanding::Kind::Interrupted ? UnitNeed::Interrupted : UnitNeed::Update;
    }
    return UnitNeed::UpToDate;
}

UnitNeed JudgeUnitOfList (const UnitRecord& unit, const std::vector<UnitRecord>& units, UpdateMode mode,
                          UnitStanding::Kind standing, bool answerOverdue)
{
    if (unit.status == ClientStatus::Ok && PreEraseCheck::UnitsAnsweringTo (units, unit.uid) > 1)
        return UnitNeed::SharedUid;
    return JudgeUnit (unit, mode, standing, answerOverdue);
}

const char* NeedName (UnitNeed need)
{
    switch (need)
    {
        case UnitNeed::InUse: return "in use";
        case UnitNeed::NotAllowed: return "not allowed";
        case UnitNeed::NotAnswering: return "not answering";
        case UnitNeed::Waiting: return "waiting";
        case UnitNeed::Update: return "update";
        case UnitNeed::UpToDate: return "up to date";
        case UnitNeed::NoImage: return "no image";
        case UnitNeed::AwaitingPowerCycle: return "awaiting power-cycle";
        case UnitNeed::Interrupted: return "interrupted";
        case UnitNeed::SharedUid: return "shared UID";
    }
    return "unknown";
}

std::string WaitingText (const std::vector<const UnitRecord*>& waiting)
{
    if (waiting.empty())
        return {};
    if (waiting.size() == 1)
        return std::string ("Waiting for ") + waiting[0]->uid + " to answer.";
    if (waiting.size() == 2)
        return std::string ("Waiting for ") + waiting[0]->uid + " and " + waiting[1]->uid + " to answer.";
    return "Waiting for " + std::to_string (waiting.size()) + " units to answer.";
}

std::string NotAnsweringText (const std::vector<const UnitRecord*>& silent)
{
    if (silent.empty())
        return {};
    if (silent.size() == 1)
        return std::string (silent[0]->uid) + " does not answer.";
    if (silent.size() == 2)
        return std::string (silent[0]->uid) + " and " + silent[1]->uid + " do not answer.";
    return std::to_string (silent.size()) + " units do not answer.";
}

ScanSummary SummariseUnits (const UnitListState& list)
{
    ScanSummary summary;
    const unsigned long unitCount = list.units.size();
    char text[200] = {};

    int inUse = 0;
    int notAllowed = 0;
    int notAnswering = 0;
    int needUpdating = 0;
    int noImage = 0;
    int awaiting = 0;
    int upgrades = 0;   // of the units to update, those that become another kind (the TB3 upgrade)
    std::string sharedText;   // one sentence per UID that several units answer to
    std::vector<const UnitRecord*> waiting;
    std::vector<const UnitRecord*> silent;
    const UnitRecord* firstToUpdate = nullptr;
    const UnitRecord* firstAwaiting = nullptr;
    const UnitRecord* firstInterrupted = nullptr;
    int interrupted = 0;
    std::string interruptedSince;
    for (const UnitRecord& unit : list.units)
    {
        UnitStanding standing;
        if (list.standings != nullptr)
            if (const auto found = list.standings->find (unit.uid); found != list.standings->end())
                standing = found->second;
        const bool overdue = list.overdue == nullptr || list.overdue->count (unit.uid) > 0;
        switch (JudgeUnitOfList (unit, list.units, list.mode, standing.kind, overdue))
        {
            case UnitNeed::SharedUid:
                if (const std::string sentence = PreEraseCheck::SharedUidSentence (
                        unit.uid, PreEraseCheck::UnitsAnsweringTo (list.units, unit.uid));
                    sharedText.find (sentence) == std::string::npos)
                    sharedText += (sharedText.empty() ? "" : " ") + sentence;
                break;
            case UnitNeed::InUse: ++inUse; break;
            case UnitNeed::NotAllowed: ++notAllowed; break;
            case UnitNeed::NotAnswering:
                ++notAnswering;
                silent.push_back (&unit);
                summary.silentUnits.push_back (unit.uid);
                break;
            case UnitNeed::Waiting: waiting.push_back (&unit); break;
            case UnitNeed::Interrupted:
                ++interrupted;
                if (firstInterrupted == nullptr)
                {
                    firstInterrupted = &unit;
                    interruptedSince = standing.since;
                }
                if (firstToUpdate == nullptr)
                    firstToUpdate = &unit;
                ++needUpdating;
                break;
            case UnitNeed::Update:
                if (firstToUpdate == nullptr)
                    firstToUpdate = &unit;
                ++needUpdating;
                upgrades += DeviceIdAfter (unit.deviceId, list.mode) != unit.deviceId;
                break;
            case UnitNeed::NoImage: ++noImage; break;
            case UnitNeed::AwaitingPowerCycle:
                if (firstAwaiting == nullptr)
                    firstAwaiting = &unit;
                ++awaiting;
                break;
            case UnitNeed::UpToDate: break;
        }
    }
    // Units that wait for their power-cycle are said to, beside whatever
    // else the list comes to.
    char awaitingText[200] = {};
    if (awaiting == 1)
        std::snprintf (awaitingText, sizeof awaitingText, "%s is awaiting its power-cycle.", firstAwaiting->uid);
    else if (awaiting > 1)
        std::snprintf (awaitingText, sizeof awaitingText, "%d units are awaiting their power-cycle.", awaiting);

    const std::string waitingText = WaitingText (waiting);
    summary.waiting = waitingText;
    summary.awaitAnswers = ! waiting.empty() || notAnswering > 0;
    // The unit the file and factory-reset modes work on, when it has not answered yet.
    const UnitRecord* oneUnitWaiting = nullptr;
    for (const UnitRecord* unit : waiting)
        if (unitCount == 1 || list.oneUnit == unit->uid)
            oneUnitWaiting = unit;

    // The silent units are named beside whatever the others come to: the
    // units that answered are offered all the same.
    const std::string silentText = NotAnsweringText (silent);
    const bool oneUnitMode = list.mode == UpdateMode::FactoryReset || list.mode == UpdateMode::File;
    bool oneUnitSilent = false;
    for (const UnitRecord* unit : silent)
        oneUnitSilent = oneUnitSilent || unitCount == 1 || list.oneUnit == unit->uid;
    const auto withSilent = [&summary, &silentText] {
        if (silentText.empty())
            return;
        summary.silent = silentText + " " + notAnsweringText;
        summary.status += (summary.status.empty() ? "" : " ") + summary.silent;
    };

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
    else if (firstInterrupted != nullptr && (list.mode == UpdateMode::Standard || list.mode == UpdateMode::Tb3Upgrade))
    {
        // A unit left half written comes before anything else, and is offered.
        // Several (a run side by side that was killed): the first by name,
        // the others counted, so that the line keeps to its two rows.
        if (interrupted == 1)
            std::snprintf (text, sizeof text, "The update of %s was interrupted on %s. Update it now.", firstInterrupted->uid,
                           interruptedSince.c_str());
        else
            std::snprintf (text, sizeof text, "The updates of %s and %d other unit%s were interrupted on %s. Update them now.",
                           firstInterrupted->uid, interrupted - 1, interrupted == 2 ? "" : "s", interruptedSince.c_str());
        offer (true, true);
    }
    else if (notAllowed > 0)
    {
        // Neither a power-cycle nor closing applications helps: say why.
        std::snprintf (text, sizeof text, "%s", notAllowedText);
        offer (false, true);
    }
    else if (inUse > 0)
    {
        std::snprintf (text, sizeof text, "VRX unit in use, please close all applications.");
        offer (false, true);
        summary.rescan = true;
    }
    else if (notAnswering > 0 && (oneUnitMode ? oneUnitSilent : needUpdating == 0))
    {
        // Nothing that answered can be worked on: the silent units are named.
        std::snprintf (text, sizeof text, "%s", notAnsweringText);
        summary.status = silentText;
        summary.silent = silentText;
        offer (false, true);
    }
    else if (list.mode == UpdateMode::File && ! list.fileReady)
    {
        // A file mode whose file is gone or damaged offers nothing.
        std::snprintf (text, sizeof text, "No valid firmware file is loaded.");
        offer (false, true);
    }
    else if ((list.mode == UpdateMode::FactoryReset || list.mode == UpdateMode::File)
             && PreEraseCheck::UnitsAnsweringTo (list.units, list.oneUnit) > 1)
    {
        // The unit these modes would work on cannot be told from another.
        std::snprintf (text, sizeof text, "%s",
                       PreEraseCheck::SharedUidSentence (list.oneUnit, PreEraseCheck::UnitsAnsweringTo (list.units, list.oneUnit))
                           .c_str());
        offer (false, true);
    }
    else if ((list.mode == UpdateMode::FactoryReset || list.mode == UpdateMode::File) && oneUnitWaiting != nullptr)
    {
        std::snprintf (text, sizeof text, "%s", WaitingText ({ oneUnitWaiting }).c_str());
        if (waiting.size() == 1)
            summary.waiting.clear();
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
        withSilent();
        offer (true, true);
    }
    else if (needUpdating == 0 && ! waiting.empty())
    {
        // What the others come to is said once the slow ones have answered.
        std::snprintf (text, sizeof text, "%s", waitingText.c_str());
        summary.waiting.clear();
        summary.status = awaitingText;
        offer (false, true);
    }
    else if (needUpdating == 0 && ! sharedText.empty())
    {
        // Never "up to date": two units under one UID cannot be told apart.
        std::snprintf (text, sizeof text, "%s", sharedText.c_str());
        summary.status = awaitingText;
        offer (false, true);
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
    else if (needUpdating == 0 && awaiting > 0)
    {
        std::snprintf (text, sizeof text, "%s", awaitingText);
        offer (false, true);
    }
    else if (needUpdating == 0)
    {
        if (unitCount == 1 && list.nameUnits)
            std::snprintf (text, sizeof text, "%s is up to date.", list.units.front().uid);
        else if (unitCount == 1)
            std::snprintf (text, sizeof text, "Unit is up to date.\n");
        else
            std::snprintf (text, sizeof text, "%lu of %lu units are up to date.\n", unitCount, unitCount);
        offer (false, true);
    }
    else
    {
        const char* needs = needUpdating == 1 ? "s" : "";
        // The TB3 upgrade says what it does: a unit that becomes another
        // kind is upgraded, not "updated".
        const char* can = upgrades == 0 ? nullptr : upgrades == needUpdating ? "can be upgraded" : "can be upgraded or updated";
        if (unitCount == 1 && list.nameUnits)
            std::snprintf (text, sizeof text, "%s %s.", firstToUpdate->uid, can != nullptr ? can : "needs updating");
        else if (unitCount == 1 && can != nullptr)
            std::snprintf (text, sizeof text, "1 unit %s.", can);
        else if (unitCount == 1)
            std::snprintf (text, sizeof text, "%d unit%s need%s updating.", needUpdating, needUpdating == 1 ? "" : "s", needs);
        else if (can != nullptr)
            std::snprintf (text, sizeof text, "%d of %lu units %s.", needUpdating, unitCount, can);
        else
            std::snprintf (text, sizeof text, "%d of %lu unit%s need%s updating.", needUpdating, unitCount, "s", needs);
        // The units that answered are offered; the slow ones join the
        // summary when they answer.
        summary.status = awaitingText;
        if (! sharedText.empty())
            summary.status += (summary.status.empty() ? "" : " ") + sharedText;
        if (! waiting.empty())
            summary.status += (summary.status.empty() ? "" : " ") + waitingText;
        withSilent();
        offer (true, true);
    }

    summary.device = text;
    return summary;
}

std::string KindChange (uint16_t deviceId, UpdateMode mode, const std::string& arrow)
{
    const uint16_t after = DeviceIdAfter (deviceId, mode);
    if (after == deviceId)
        return {};
    char text[40];
    std::snprintf (text, sizeof text, "0x%04X%s0x%04X", unsigned (deviceId), arrow.c_str(), unsigned (after));
    return text;
}
