// Saving the daemon's state: what is saved, when, and what a failed save does.

#include "SimulatorTestSupport.h"

#include "Json/StateFolder.h"
#include "Json/StateKeeper.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using namespace SimTest;

// Each test changes units on a bus, lets the keeper save it into a temporary folder, and then
// either loads that folder into a second bus or looks at the files themselves. The manual clock
// decides when an erase ends.
class Keeping : public testing::Test
{
protected:
    Keeping()
    {
        auto slow = Unit (0xA008, 1, 0x01000005, "a");
        // Unit() sets every wait to zero. The 100 ms here let a test save while the erase of "a"
        // is still running, and "b" keeps the zero times.
        slow.timing.erase = std::chrono::milliseconds (100);
        EXPECT_EQ (bus.Plug (slow), "");
        EXPECT_EQ (bus.Plug (Unit (0xA116, 2, 0x02000103, "b")), "");
    }

    // What a restart of the daemon would bring up from the folder.
    uint32_t FirmwareAfterRestart (const std::string& key)
    {
        // The second bus starts empty and has its own clock, so loading shows what the files hold
        // and leaves the bus under test alone.
        ManualClock otherClock;
        UnitBus restarted (otherClock);
        StateFolder reader { juce::File (stateFolder) };
        EXPECT_EQ (reader.Load (restarted), "");
        return restarted.Find (key)->unit->Description().firmwareVersion;
    }

    // Runs a whole update as client 1: selector 25 starts the erase, then come 26, one 28 per
    // block, and 27. The clock must pass the erase time before 26, since nothing else moves it.
    void Update (const std::string& key, const Bytes& image)
    {
        SimulatedUnit& unit = *bus.Find (key)->unit;
        const uint32_t connection = OpenByBus (key);
        auto call = [&] (uint32_t selector) {
            std::vector<uint64_t> outputs;
            return bus.CallScalar (connection, 1, { connection, selector, {}, 0 }, outputs);
        };
        ASSERT_EQ (call (25), 0u);
        clock.Advance (unit.Description().timing.erase);
        ASSERT_EQ (call (26), 0u);
        // The last block may be shorter. An image of 10000 bytes would go out as 4096, 4096 and
        // 1808.
        for (size_t at = 0; at < image.size(); at += 4096)
            ASSERT_EQ (bus.CallStruct (connection, 1, { connection, 28, Bytes (image.begin() + ptrdiff_t (at),
                                                                                 image.begin() + ptrdiff_t (std::min (at + 4096, image.size()))), 0 }), 0u);
        ASSERT_EQ (call (27), 0u);
        // An open unit refuses a second open, so without this close the repeated update of "a"
        // would fail.
        ASSERT_EQ (bus.Close (connection, 1), 0u);
    }

    uint32_t OpenByBus (const std::string& key)
    {
        uint32_t connection = 0;
        EXPECT_EQ (bus.Open (bus.Find (key)->serviceId, UnitWire::userClientType, 1, connection), 0u);
        return connection;
    }

    // The order matters: the path is built from the folder, and the keeper from the state and the
    // bus. Destruction runs backwards, so the folder is deleted last.
    TemporaryFolder folder;
    const std::string stateFolder = folder.path + "/state";
    ManualClock clock;
    UnitBus bus { clock };
    StateFolder state { juce::File (stateFolder) };
    StateKeeper keeper { state, bus };
};

TEST_F (Keeping, AnEraseThatFinishesUnaskedIsSaved)
{
    const uint32_t connection = OpenByBus ("a");
    std::vector<uint64_t> outputs;
    ASSERT_EQ (bus.CallScalar (connection, 1, { connection, 25, {}, 0 }, outputs), 0u);
    ASSERT_EQ (keeper.SaveIfChanged(), "");
    EXPECT_EQ (FirmwareAfterRestart ("a"), 0x01000005u) << "cut off while erasing would be a power loss";

    // Nobody asks the unit anything while the erase ends.
    clock.Advance (std::chrono::milliseconds (100));
    ASSERT_EQ (keeper.SaveIfChanged(), "");
    EXPECT_EQ (FirmwareAfterRestart ("a"), 0x01000007u) << "an erased unit comes up with the factory firmware";
}

TEST_F (Keeping, AFailedSaveIsRetriedUntilItSucceeds)
{
    // The state folder cannot be made: a file stands where it should be.
    std::ofstream (stateFolder) << "in the way";
    EXPECT_NE (keeper.SaveIfChanged(), "");
    EXPECT_TRUE (keeper.LastSaveFailed());
    EXPECT_NE (keeper.SaveIfChanged(), "") << "tried again, though nothing changed";

    std::filesystem::remove (stateFolder);
    EXPECT_EQ (keeper.SaveIfChanged(), "");
    EXPECT_FALSE (keeper.LastSaveFailed());
    EXPECT_EQ (FirmwareAfterRestart ("b"), 0x02000103u);
}

TEST_F (Keeping, OnlyStoresThatChangedAreWritten)
{
    Update ("a", Image (firmwareA008));
    Update ("b", Image (firmwareA116Rev2));
    ASSERT_EQ (keeper.SaveIfChanged(), "");
    const std::string storeOfA = stateFolder + "/0.store";
    const std::string storeOfB = stateFolder + "/1.store";
    ASSERT_TRUE (std::filesystem::exists (storeOfA));
    ASSERT_TRUE (std::filesystem::exists (storeOfB));

    // Marks on the files show which ones a later save writes again.
    std::ofstream (storeOfA, std::ios::app) << "mark";
    std::ofstream (storeOfB, std::ios::app) << "mark";
    const auto markedSize = std::filesystem::file_size (storeOfB);
    Update ("a", Image (firmwareA008));
    // This gives "b" a change to save that leaves its store bytes as they were.
    bus.Find ("b")->unit->Faults().neverReady = true;
    bus.MarkChanged();
    ASSERT_EQ (keeper.SaveIfChanged(), "");
    // The same image is written again, so only the missing mark tells this save from the one
    // before.
    EXPECT_EQ (std::filesystem::file_size (storeOfA), Image (firmwareA008).size()) << "updated again: written";
    EXPECT_EQ (std::filesystem::file_size (storeOfB), markedSize) << "unchanged: left alone";
}
}
