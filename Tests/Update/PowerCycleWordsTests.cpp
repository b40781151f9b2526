// The request at the end of a run to power-cycle the units it wrote: each
// unit named while the names fit the panel's message line, else counted.

#include "Update/PowerCycleWords.h"

#include <gtest/gtest.h>

namespace
{
using PowerCycleWords::Starts;

TEST (PowerCycleWords, NameTheUnitsWhileTheyFitAndCountThemBeyond)
{
    const std::string a = "VRX-A008-0001", b = "VRX-A016-0003", c = "VRX-A116-0004", d = "VRX-A108-0005";
    const struct
    {
        const char* name;
        std::vector<std::string> uids;
        Starts starts;
        const char* request;
        const char* file = "update.mcs";
    } cases[] = {
        { "NoUnit", {}, Starts::NewFirmware, "" },
        { "One", { a }, Starts::NewFirmware, "Power-cycle VRX-A008-0001 to start its new firmware." },
        { "Two", { a, b }, Starts::NewFirmware, "Power-cycle VRX-A008-0001 and VRX-A016-0003 to start their new firmware." },
        { "Three", { a, b, c }, Starts::NewFirmware,
          "Power-cycle VRX-A008-0001, VRX-A016-0003 and VRX-A116-0004 to start their new firmware." },
        { "FourAreCounted", { a, b, c, d }, Starts::NewFirmware, "Power-cycle the 4 updated VRX units to start their new firmware." },
        // Short names fit where long ones do not.
        { "FiveShortNames", { "VRX-a", "VRX-b", "VRX-c", "VRX-d", "VRX-e" }, Starts::NewFirmware,
          "Power-cycle VRX-a, VRX-b, VRX-c, VRX-d and VRX-e to start their new firmware." },
        { "Reset", { a }, Starts::FactoryFirmware, "Power-cycle VRX-A008-0001 to start its factory firmware." },
        { "File", { a }, Starts::FileFirmware, "Power-cycle VRX-A008-0001 to start the firmware from update.mcs." },
        // One unit is named however long the request gets.
        { "OneUnitALongFileName", { a }, Starts::FileFirmware,
          "Power-cycle VRX-A008-0001 to start the firmware from vrx-a008-revision-1-firmware-2.1.0-beta-3-signed.mcs.",
          "vrx-a008-revision-1-firmware-2.1.0-beta-3-signed.mcs" },
        // A unit that never gave its UID cannot be named: none is.
        { "OneWithoutUid", { "" }, Starts::NewFirmware, "Power-cycle the updated VRX unit to start its new firmware." },
        { "TwoOneWithoutUid", { a, "" }, Starts::FactoryFirmware, "Power-cycle the 2 reset VRX units to start their factory firmware." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string request = PowerCycleWords::Request (c.uids, c.starts, c.file);
        EXPECT_EQ (request, c.request);
        if (c.uids.size() > 1)
        {
            EXPECT_LE (request.size(), PowerCycleWords::longestNamedRequest);
        }
    }
}

// From a plan: the units updated (or reset) in it, in its order, and what
// its mode makes them start; units examined and left are not named.
TEST (PowerCycleWords, AskForTheUnitsThePlanWrote)
{
    const auto unit = [] (const char* uid, UnitOutcome outcome) {
        PlannedUnit planned;
        planned.uid = uid;
        planned.outcome = outcome;
        return planned;
    };
    const struct
    {
        const char* name;
        UpdateMode mode;
        std::vector<PlannedUnit> units;
        const char* request;
    } cases[] = {
        { "UpdatedAmongOthers", UpdateMode::Standard,
          { unit ("VRX-a", UnitOutcome::Updated), unit ("VRX-b", UnitOutcome::UpToDate), unit ("VRX-c", UnitOutcome::NotReached),
            unit ("VRX-d", UnitOutcome::AwaitingPowerCycle), unit ("VRX-e", UnitOutcome::Updated) },
          "Power-cycle VRX-a and VRX-e to start their new firmware." },
        { "NothingWritten", UpdateMode::Standard, { unit ("VRX-a", UnitOutcome::UpToDate), unit ("VRX-b", UnitOutcome::Pending) }, "" },
        { "Reset", UpdateMode::FactoryReset, { unit ("VRX-a", UnitOutcome::Reset) }, "Power-cycle VRX-a to start its factory firmware." },
        { "File", UpdateMode::File, { unit ("VRX-a", UnitOutcome::Updated) }, "Power-cycle VRX-a to start the firmware from good.hex." },
        { "Tb3Upgrade", UpdateMode::Tb3Upgrade, { unit ("VRX-a", UnitOutcome::Updated) }, "Power-cycle VRX-a to start its new firmware." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RunPlan plan;
        plan.mode = c.mode;
        plan.fileName = "good.hex";
        for (const PlannedUnit& planned : c.units)
            plan.Units().push_back (planned);
        EXPECT_EQ (PowerCycleWords::Request (plan), c.request);
    }
}
}
