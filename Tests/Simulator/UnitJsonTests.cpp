/*
 * Checks how JSON text becomes unit descriptions, faults and control commands, and how a whole bus
 * is written to a folder and read back. The parsers and the state folder answer with a text that
 * is empty on success and fill an argument passed in, while control commands answer with a number
 * that is 0 on success. The tests go from single units through merged faults to commands acting on
 * a live bus, and end with a save from one bus and a load into another.
 */
#include "SimulatorTestSupport.h"

#include "Json/ControlCommands.h"
#include "Json/StateFolder.h"
#include "Json/UnitJson.h"

#include <gtest/gtest.h>

namespace
{
using namespace SimTest;

// Text that does not parse gives a void value here and no error, so a typing slip in a list of bad
// units would be refused for the wrong reason.
juce::var Json (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

TEST (UnitJson, TheRepoDefaultSetIsTheDemoPair)
{
    // The macro supplies the path when the test is compiled, so the real default set is read and
    // not a copy. Its ids, revisions and versions are the ones the bus and server fixtures plug
    // in.
    const juce::File file (VRX_DEFAULT_UNIT_FILE);
    std::vector<UnitDescription> units;
    ASSERT_EQ (UnitJson::ParseUnitFile (file.loadFileAsString(), units), "");
    ASSERT_EQ (units.size(), 2u);
    EXPECT_EQ (units[0].deviceId, 0xA008);
    EXPECT_EQ (units[0].hardwareRevision, 1);
    EXPECT_EQ (units[0].firmwareVersion, 0x01000007u);
    EXPECT_EQ (units[1].deviceId, 0xA116);
    EXPECT_EQ (units[1].hardwareRevision, 2);
    EXPECT_EQ (units[1].firmwareVersion, 0x02000103u);
    for (const auto& unit : units)
    {
        ASSERT_TRUE (unit.deviceUid.has_value());
        EXPECT_LE (unit.deviceUid->size(), 31u) << "fits the updater's record";
        EXPECT_FALSE (unit.faults.Any());
    }
}

TEST (UnitJson, NumbersAndDefaults)
{
    UnitDescription unit;
    // A number may be a JSON number, a hex string or a decimal string: 40968 is 10 * 4096 + 8,
    // which is 0xA008. An erase time of 0 is a valid value, not a missing one.
    ASSERT_EQ (UnitJson::ParseUnit (Json (R"({"uid": "X-1", "deviceId": 40968, "firmware": "0x02000103",
                                               "hardwareRevision": "2", "eraseMs": 0})"), unit), "");
    EXPECT_EQ (unit.key, "X-1") << "the key defaults to the uid";
    EXPECT_EQ (unit.deviceId, 0xA008);
    EXPECT_EQ (unit.firmwareVersion, 0x02000103u);
    EXPECT_EQ (unit.hardwareRevision, 2);
    EXPECT_EQ (unit.timing.erase.count(), 0);

    // The same description is filled again, so this also shows that fields absent from the new
    // text are cleared: the uid and device id of the first parse are gone.
    ASSERT_EQ (UnitJson::ParseUnit (Json (R"({"key": "bare"})"), unit), "");
    EXPECT_FALSE (unit.deviceUid.has_value());
    EXPECT_FALSE (unit.deviceId.has_value());
}

TEST (UnitJson, BadUnitsAreRefusedWithAReason)
{
    // Each entry should break a single rule, or it proves nothing about that rule. Among them: a
    // unit needs a key or a uid, 0x1FFFF does not fit a 16-bit device id, a sub-revision of 16 is
    // one more than four bits hold, and vanishing after 0 blocks is refused. An unknown fault name
    // is an error too, so a misspelt fault is not silently ignored.
    const char* const bad[] = {
        R"([])",
        R"({})",
        R"({"key": "two words"})",
        R"({"key": "k", "uid": 5})",
        R"({"key": "k", "deviceId": "0x1FFFF"})",
        R"({"key": "k", "deviceId": -1})",
        R"({"key": "k", "hardwareSubRevision": 16})",
        R"({"key": "k", "firmware": "0xZZ"})",
        R"({"key": "k", "firmware": 1.5})",
        R"({"key": "k", "faults": {"neverReady": "yes"}})",
        R"({"key": "k", "faults": {"eraseError": "0x00020000"}})",
        R"({"key": "k", "faults": {"failingReads": ["0x702"]}})",
        R"({"key": "k", "faults": {"vanishAfterBlocks": 0}})",
        R"({"key": "k", "faults": {"noSuchFault": true}})",
    };
    for (const char* text : bad)
    {
        UnitDescription unit;
        // The marker shows that a refused text leaves the caller's description alone, even when an
        // earlier field in it, such as the key, was good.
        unit.key = "untouched";
        EXPECT_NE (UnitJson::ParseUnit (Json (text), unit), "") << text;
        EXPECT_EQ (unit.key, "untouched") << text;
    }

    std::vector<UnitDescription> units;
    // Each of the two units is valid alone; the file is refused because they share a key. The
    // second text breaks off in the middle.
    EXPECT_NE (UnitJson::ParseUnitFile (R"({"units": [{"key": "a"}, {"key": "a"}]})", units), "") << "duplicate keys";
    EXPECT_NE (UnitJson::ParseUnitFile ("{\"units\": [", units), "");
}

TEST (UnitJson, FaultsMergeIntoWhatIsSet)
{
    UnitFaults faults;
    ASSERT_EQ (UnitJson::MergeFaults (Json (R"({"failingReads": ["0x000", 1792], "neverReady": true,
                                                 "vanishAfterBlocks": 12, "replyDelayMs": 3000})"), faults), "");
    // The second merge names none of the first one's faults, and those must still be set
    // afterwards. 1792 in the first text is 0x700.
    ASSERT_EQ (UnitJson::MergeFaults (Json (R"({"eraseError": "0x00800000", "noDeviceUid": true,
                                                 "refuseOpen": "0xE00002E2", "goneAnswer": "0x10000003"})"), faults), "");
    EXPECT_EQ (faults.failingReads, (std::set<uint32_t> { 0x000, 0x700 }));
    EXPECT_TRUE (faults.neverReady);
    EXPECT_EQ (faults.vanishAfterBlocks, 12u);
    EXPECT_EQ (faults.replyDelayMs, 3000u);
    EXPECT_EQ (faults.eraseErrorBits, 0x00800000u);
    EXPECT_TRUE (faults.noDeviceUid);
    EXPECT_EQ (faults.refuseOpen, 0xE00002E2u);
    EXPECT_EQ (faults.goneAnswer, 0x10000003u);

    // Null takes an optional fault away, and false switches a flag off.
    ASSERT_EQ (UnitJson::MergeFaults (Json (R"({"vanishAfterBlocks": null, "neverReady": false})"), faults), "");
    EXPECT_FALSE (faults.vanishAfterBlocks.has_value());
    EXPECT_FALSE (faults.neverReady);

    // Written out and read back, faults stay as they were.
    UnitFaults copy;
    // The copy starts without faults, so all it holds came through the JSON. The comparison is
    // made on the written text, so a new fault left out of FaultsToJson would be missing on both
    // sides and slip through.
    ASSERT_EQ (UnitJson::MergeFaults (UnitJson::FaultsToJson (faults), copy), "");
    EXPECT_EQ (juce::JSON::toString (UnitJson::FaultsToJson (copy)), juce::JSON::toString (UnitJson::FaultsToJson (faults)));
}

TEST (UnitJson, ControlCommandsReachTheBus)
{
    ManualClock clock;
    UnitBus bus (clock);
    // The argument is empty unless given. For Plug that means bringing back a unit the bus already
    // knows, which is why the same command fails while n1 is present and succeeds after Unplug.
    auto run = [&bus] (UnitWire::ControlCommand command, std::string target, std::string argument = {}) {
        return RunControlCommand (bus, UnitWire::Control { command, std::move (target), std::move (argument) });
    };
    using C = UnitWire::ControlCommand;

    // The text holds no key: the command's target, n1, becomes the key, as the listing confirms.
    EXPECT_EQ (run (C::Plug, "n1", R"({"uid": "N-1", "deviceId": "0xA016", "firmware": "0x01000008"})").result, 0u);
    EXPECT_NE (run (C::Plug, "n1", R"({"deviceId": 1})").result, 0u) << "key taken";
    EXPECT_NE (run (C::Plug, "n2", "{").result, 0u);
    EXPECT_NE (run (C::Plug, "n1").result, 0u) << "already plugged in";
    EXPECT_EQ (run (C::SetFaults, "n1", R"({"finaliseFails": true})").result, 0u);
    EXPECT_TRUE (bus.Find ("n1")->unit->Description().faults.finaliseFails);
    EXPECT_EQ (run (C::ClearFaults, "n1").result, 0u);
    EXPECT_FALSE (bus.Find ("n1")->unit->Description().faults.Any());
    EXPECT_EQ (run (C::Unplug, "n1").result, 0u);
    EXPECT_EQ (run (C::Plug, "n1").result, 0u) << "plugged back in";
    EXPECT_NE (run (C::Hold, "nobody").result, 0u);

    const UnitWire::ControlReply listing = run (C::List, "");
    ASSERT_EQ (listing.result, 0u);
    const juce::var units = juce::JSON::parse (juce::String (listing.text));
    ASSERT_EQ (units.size(), 1);
    EXPECT_EQ (units[0]["key"].toString(), "n1");
    EXPECT_EQ (units[0]["uid"].toString(), "N-1");
    EXPECT_EQ (units[0]["state"].toString(), "idle");
    // Nothing was programmed, so the values after a power-cycle are the ones the unit was plugged
    // in with.
    EXPECT_EQ (units[0]["firmwareAfterPowerCycle"].toString(), "0x01000008");
    EXPECT_EQ (units[0]["deviceIdAfterPowerCycle"].toString(), "0xA016");
    EXPECT_EQ (units[0]["storeCrc"].toString(), "0x00000000");
}

TEST (StateFolder, UnitsAndStoresSurviveARestart)
{
    TemporaryFolder folder;
    // The test does not create the "state" folder itself; saving has to.
    StateFolder state (juce::File (folder.path).getChildFile ("state"));
    const Bytes& image = Image (firmwareA008);
    {
        // The first bus ends with this block, so whatever the second one knows can have come from
        // the folder alone.
        ManualClock clock;
        UnitBus bus (clock);
        ASSERT_EQ (bus.Plug (Unit (0xA008, 1, 0x01000005, "updated")), "");
        ASSERT_EQ (bus.Plug (Unit (0xA016, 0, 0x01000005, "erased")), "");
        auto plain = Unit (0xA116, 2, 0x02000103, "unplugged");
        plain.faults.neverReady = true;
        ASSERT_EQ (bus.Plug (plain), "");
        ASSERT_EQ (bus.Unplug ("unplugged"), "");

        // One unit goes through the full order: erase, begin, blocks, finalise. The helper sets
        // the wait times to zero, so the clock need not be moved between the steps.
        SimulatedUnit& updated = *bus.Find ("updated")->unit;
        updated.StartErase();
        updated.BeginProgramming();
        // Each pass hands over a full 4096 bytes, so the image's size must be a multiple of 4096
        // or the last block would read past its end.
        for (size_t at = 0; at < image.size(); at += 4096)
            ASSERT_EQ (updated.WriteBlock (image.data() + at, 4096), 0u);
        updated.Finalise();
        // This unit is saved erased, with nothing programmed after it.
        bus.Find ("erased")->unit->StartErase();
        ASSERT_EQ (state.Save (bus), "");
    }

    ManualClock clock;
    UnitBus bus (clock);
    ASSERT_TRUE (state.Exists());
    ASSERT_EQ (state.Load (bus), "");
    ASSERT_EQ (bus.Slots().size(), 3u);

    SimulatedUnit& updated = *bus.Find ("updated")->unit;
    // The version is the one in the image, not the 0x01000005 the unit had when it was saved.
    EXPECT_EQ (updated.Description().firmwareVersion, 0x02000103u) << "a restart is a power-cycle";
    EXPECT_EQ (updated.StoreBytes(), image);
    // With its store erased, the unit does not come back with its old 0x01000005 but with
    // 0x01000007.
    EXPECT_EQ (bus.Find ("erased")->unit->Description().firmwareVersion, 0x01000007u);
    // A unit that was out of the bus when saved keeps its slot, its faults and its uid, and stays
    // unplugged.
    EXPECT_FALSE (bus.Find ("unplugged")->present);
    EXPECT_TRUE (bus.Find ("unplugged")->unit->Description().faults.neverReady);
    EXPECT_EQ (bus.Find ("unplugged")->unit->Description().deviceUid, "UID-unplugged");
}
}
