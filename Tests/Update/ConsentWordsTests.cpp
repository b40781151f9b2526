// What the window asks and the command line prints before a run that erases
// a unit the user may not expect to lose: the unit, what it runs now, and
// what it will run or become.

#include "Update/ConsentWords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Fills in only the three values that the cases vary. The rest is the same for each unit: revision
// 1, status Ok, and an upgrade flag worked out from the device ID.
UnitRecord Listed (const char* uid, uint16_t deviceId, uint32_t firmware)
{
    UnitRecord unit;
    // Copies at most one byte less than the array holds. A shorter uid gets its terminating zero
    // from strncpy's own padding, so keep the test uids well below that length.
    std::strncpy (unit.uid, uid, sizeof unit.uid - 1);
    unit.deviceId = deviceId;
    unit.firmwareVersion = firmware;
    unit.hardwareRevision = 1;
    unit.status = ClientStatus::Ok;
    // A unit counts as a candidate while the third hex digit from the right is 0: 0xA008 & 0x0F00
    // is 0, so it is one, but 0xA116 & 0x0F00 is 0x0100, so it is not.
    unit.upgradeCandidate = (deviceId & 0x0F00) == 0;
    return unit;
}

// Each row hands a mode and a list of units to ConsentFor and compares the exact texts that come
// back. A change of wording there has to be repeated here, in the question and in the plan.
TEST (ConsentWords, NameTheUnitWhatItRunsAndWhatItWillRunOrBecome)
{
    // The four bytes of the firmware word, from the top, give the version the texts show:
    // 0x01000007 reads 1.0.0 (build 7) and 0x02000103 reads 2.0.1 (build 3).
    const UnitRecord a008 = Listed ("VRX-A008-0001", 0xA008, 0x01000007);
    const UnitRecord a016 = Listed ("VRX-A016-0002", 0xA016, 0x02000103);
    const UnitRecord a116 = Listed ("VRX-A116-0003", 0xA116, 0x02000103);
    // Has the uid and device ID of a008 but firmware 0, so the expected texts differ from the File
    // row only by the missing "(now ...)".
    UnitRecord inUse = Listed ("VRX-A008-0001", 0xA008, 0);
    inUse.status = ClientStatus::InUse;
    const struct
    {
        const char* name;
        UpdateMode mode;
        // The texts name the units in this order. A unit that is no upgrade candidate is passed
        // over: { a008, a116 } asks about a008 alone, which goes from 0xA008 to 0xA108.
        std::vector<UnitRecord> units;
        const char* question;   // null: nothing to ask
        // Null beside a question means that the plan is not compared, not that there is none.
        const char* plan;
    } cases[] = {
        { "StandardAsksNothing", UpdateMode::Standard, { a008 }, nullptr, nullptr },
        { "Reset", UpdateMode::FactoryReset, { a008 }, "Reset VRX-A008-0001 to factory default? Its firmware is erased.",
          "Resetting VRX-A008-0001 to factory default: its firmware is erased." },
        { "File", UpdateMode::File, { a008 },
          "Install good.hex on VRX-A008-0001 (now 1.0.0 (build 7))? Its firmware is erased first. good.hex does not say "
          "which units it fits: if it is not made for VRX-A008-0001 (0xA008), the unit is left with its factory firmware.",
          "Installing good.hex on VRX-A008-0001 (now 1.0.0 (build 7)): its firmware is erased first. good.hex does not say "
          "which units it fits: if it is not made for VRX-A008-0001 (0xA008), the unit is left with its factory firmware." },
        { "Tb3OneUnitBecomesAnother", UpdateMode::Tb3Upgrade, { a008, a116 },
          "Upgrade VRX-A008-0001 (now 1.0.0 (build 7)) to an 0xA108 unit with firmware 2.0.1 (build 3)?",
          "Upgrading VRX-A008-0001 (now 1.0.0 (build 7)) to an 0xA108 unit with firmware 2.0.1 (build 3)." },
        { "Tb3TwoUnits", UpdateMode::Tb3Upgrade, { a008, a016 },
          "Upgrade VRX-A008-0001 (now 1.0.0 (build 7)) to an 0xA108 unit and VRX-A016-0002 (now 2.0.1 (build 3)) to an "
          "0xA116 unit with firmware 2.0.1 (build 3)?",
          nullptr },
        // More units read as a list, a unit a line.
        { "Tb3ManyUnits", UpdateMode::Tb3Upgrade, { a008, a016, Listed ("VRX-A008-0004", 0xA008, 0x01000007) },
          "Upgrade 3 units with firmware 2.0.1 (build 3)?\n- VRX-A008-0001 (now 1.0.0 (build 7)) to an 0xA108 unit\n"
          "- VRX-A016-0002 (now 2.0.1 (build 3)) to an 0xA116 unit\n- VRX-A008-0004 (now 1.0.0 (build 7)) to an 0xA108 unit",
          nullptr },
        // A unit in use was never read: no made-up version.
        { "FileOnAUnitInUse", UpdateMode::File, { inUse },
          "Install good.hex on VRX-A008-0001? Its firmware is erased first. good.hex does not say which units it fits: "
          "if it is not made for VRX-A008-0001 (0xA008), the unit is left with its factory firmware.",
          "Installing good.hex on VRX-A008-0001: its firmware is erased first. good.hex does not say which units it fits: "
          "if it is not made for VRX-A008-0001 (0xA008), the unit is left with its factory firmware." },
        { "Tb3NothingToUpgrade", UpdateMode::Tb3Upgrade, { a116 }, nullptr, nullptr },
        { "ResetWithoutAUnit", UpdateMode::FactoryReset, {}, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto consent = ConsentFor (c.mode, c.units, "good.hex");
        // Checks both directions: a question where none is due fails as much as a missing one. A
        // mismatch leaves the whole test, so later rows do not run.
        ASSERT_EQ (consent.has_value(), c.question != nullptr);
        if (! consent)
            continue;
        EXPECT_EQ (consent->question, c.question);
        if (c.plan != nullptr)
        {
            EXPECT_EQ (consent->plan, c.plan);
        }
    }
}

// The package goes in as the last argument, and its manifest then supplies the version and the
// notes. Of the four note lines set here, the question carries only the first three.
TEST (ConsentWords, APackageIsNamedByItsVersionSignerAndNotes)
{
    FirmwarePackage package;
    package.keyId = "404A443F810D7700";
    package.manifest.versionWord = 0x02000201;
    package.manifest.fits = { { 0xA008, std::nullopt }, { 0xA116, std::nullopt } };
    package.manifest.notes = "Faster erase.\nFixes the fan curve.\nThird line.\nFourth line.";
    const struct
    {
        const char* name;
        // The package lists 0xA008 and 0xA116. 0xA008 matches directly; 0xA016 matches through the
        // 0xA116 it becomes, which adds a sentence to the question; 0xA108 matches neither way and
        // gets no consent.
        UnitRecord unit;
        const char* question;   // null: refused, not asked
    } cases[] = {
        { "fits", Listed ("VRX-A008-0001", 0xA008, 0x01000007),
          "Install VRX firmware 2.0.2 (build 1) from a008.vrxfw on VRX-A008-0001 (now 1.0.0 (build 7))? Signed by key "
          "404A443F810D7700. Its firmware is erased first.\n\nFaster erase.\nFixes the fan curve.\nThird line." },
        { "the TB3 kind it becomes", Listed ("VRX-A016-0002", 0xA016, 0x01000007),
          "Install VRX firmware 2.0.2 (build 1) from a008.vrxfw on VRX-A016-0002 (now 1.0.0 (build 7))? Signed by key "
          "404A443F810D7700. It becomes an 0xA116 unit. Its firmware is erased first.\n\nFaster erase.\nFixes the fan curve.\nThird line." },
        { "another unit", Listed ("VRX-A108-0003", 0xA108, 0x01000007), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto consent = ConsentFor (UpdateMode::File, { c.unit }, "a008.vrxfw", nullptr, &package);
        ASSERT_EQ (consent.has_value(), c.question != nullptr);
        if (consent)
        {
            EXPECT_EQ (consent->question, c.question);
        }
    }
}
}
