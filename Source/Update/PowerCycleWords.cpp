/*
 * Words the closing request to power-cycle the units a run wrote. The overload taking a plan
 * collects the written units and works out what they will start, then hands both to the overload
 * taking UIDs, which chooses between naming and counting them.
 */
#include "Update/PowerCycleWords.h"

#include "Update/ListWords.h"

namespace PowerCycleWords
{
namespace
{
std::string Enumerate (const std::vector<std::string>& names)
{
    return ListedWithAnd (names);
}

std::string WhatTheyStart (Starts starts, bool several, const std::string& fileName)
{
    switch (starts)
    {
        case Starts::FactoryFirmware: return several ? "their factory firmware" : "its factory firmware";
        case Starts::FileFirmware: return "the firmware from " + fileName;
        case Starts::NewFirmware: break;
    }
    // Reached by NewFirmware, and by a value outside the enumeration.
    return several ? "their new firmware" : "its new firmware";
}

std::string Counted (size_t count, Starts starts)
{
    const char* const done = starts == Starts::FactoryFirmware ? "reset" : "updated";
    return count == 1 ? std::string ("the ") + done + " VRX unit"
                      : "the " + std::to_string (count) + " " + done + " VRX units";
}
}

std::string Request (const std::vector<std::string>& uids, Starts starts, const std::string& fileName)
{
    if (uids.empty())
        return {};
    const bool several = uids.size() > 1;
    const std::string start = " to start " + WhatTheyStart (starts, several, fileName) + ".";
    // One empty UID is enough to switch to counting, since a name list would have a gap in it.
    bool allNamed = true;
    for (const std::string& uid : uids)
        allNamed = allNamed && ! uid.empty();
    if (allNamed)
    {
        const std::string named = "Power-cycle " + Enumerate (uids) + start;
        // The limit applies to the whole sentence. Three 13-character UIDs starting their new
        // firmware make 12 + 39 + 7 + 29 = 87 characters and are named; a fourth adds 15, giving
        // 102, and the units are counted. A single unit skips the test.
        if (! several || named.size() <= longestNamedRequest)
            return named;
    }
    return "Power-cycle " + Counted (uids.size(), starts) + start;
}

std::string Request (const RunPlan& plan, const std::set<std::string>* awaiting)
{
    std::vector<std::string> written;
    bool reset = false;
    for (const PlannedUnit& unit : plan.Units())
        if ((unit.outcome == UnitOutcome::Updated || unit.outcome == UnitOutcome::Reset)
            && (awaiting == nullptr || awaiting->count (unit.uid) > 0))
        {
            written.push_back (unit.uid);
            reset = reset || unit.outcome == UnitOutcome::Reset;
        }
    // A single reset unit makes the whole request speak of factory firmware, and this is tested
    // before the file mode.
    const Starts starts = reset ? Starts::FactoryFirmware
                        : plan.mode == UpdateMode::File ? Starts::FileFirmware
                                                        : Starts::NewFirmware;
    return Request (written, starts, plan.fileName);
}
}
