// The command line killed with SIGKILL at every moment of a two-unit run,
// then at seeded random moments (which now and then fall on a journal line
// being written): every unit the run began to write has its started line, an
// update that never ended is named as interrupted (or, when the unit itself
// finished, as awaiting its power-cycle), no line is lost or merged, and the
// next run updates whatever needs it.

#include "History/HistoryLog.h"
#include "History/UpdateRecords.h"

#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

UnitDescription SlowOldUnit (const std::string& key)
{
    UnitDescription unit = PlatformTest::Unit (key, 0xA008, 1, 0x01000007);
    unit.timing.erase = 300ms;
    unit.timing.notReadyAfterBlock = 1ms;
    unit.timing.finalise = 300ms;
    return unit;
}

class JournalKills : public testing::Test
{
protected:
    ~JournalKills() override { folder.deleteRecursively(); }

    // The units' states as the simulator tells them.
    std::string StateOf (PlatformTest::SimulatorHarness& daemon, const std::string& key)
    {
        return daemon.Listing (key)["state"].toString().toStdString();
    }

    // After the kill: what the journal and `list` say, checked against what
    // the units went through.
    void CheckAfterKill (PlatformTest::SimulatorHarness& daemon)
    {
        // An erase or a finalise under way ends on the unit by itself: the
        // units' clock is moved past it, so that what the unit says is
        // checked once it has.
        daemon.AdvanceClock (std::chrono::seconds (5));
        const auto contents = HistoryLog (journal).Read();
        EXPECT_TRUE (contents.warnings.empty()) << contents.warnings.front();
        EXPECT_TRUE (SchemaCheck::JournalLines (journal.getFullPathName().toStdString()));
        const UpdateRecords folded = FoldJournal (contents.entries);
        std::set<std::string> started;
        for (const juce::var& record : folded.records)
            if (! record["started"].isVoid())
                started.insert (record["uid"].toString().toStdString());

        std::string out, err;
        ASSERT_EQ (ProgramRun::Run ({ "list", "--json" }, out, err), 0) << err;
        const juce::var listed = juce::JSON::parse (juce::String (out))["units"];
        ASSERT_TRUE (listed.isArray()) << out;
        for (const juce::var& unit : *listed.getArray())
        {
            const std::string uid = unit["uid"].toString().toStdString();
            const std::string key = uid.substr (4);
            const std::string state = StateOf (daemon, key);
            const std::string needs = unit["needs"].toString().toStdString();
            SCOPED_TRACE (uid + " is " + state + ", needs " + needs);
            if (state != "idle")
            {
                EXPECT_EQ (started.count (uid), 1u) << "written without a started line";
            }
            const auto standing = folded.standing.find (uid);
            const bool interrupted = standing != folded.standing.end()
                                  && standing->second.kind == JournalStanding::Kind::Interrupted;
            if (interrupted)
            {
                EXPECT_EQ (needs, state == "finalised" ? "awaiting power-cycle" : "interrupted");
            }
            if (state == "finalised")
            {
                EXPECT_EQ (needs, "awaiting power-cycle");
            }
        }

        // The next run brings every unit that needs it to the carried firmware.
        ASSERT_EQ (ProgramRun::Run ({ "update", "--json" }, out, err) % 2, 0) << err;   // 0 or 2
        for (const char* key : { "a", "b" })
            EXPECT_EQ (StateOf (daemon, key), "finalised") << key;
        EXPECT_TRUE (HistoryLog (journal).Read().warnings.empty());
        EXPECT_TRUE (SchemaCheck::JournalLines (journal.getFullPathName().toStdString()));
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-journal-kills-" + juce::Uuid().toString());
    juce::File journal = folder.getChildFile ("VRX Updater/history.jsonl");
    ScopedVariable state { "XDG_STATE_HOME", folder.getFullPathName().toStdString() };
};

TEST_F (JournalKills, AtEveryMomentOfATwoUnitRun)
{
    const struct
    {
        const char* name;
        const char* key;
        const char* state;
    } moments[] = {
        { "ErasingTheFirst", "a", "erasing" },
        { "ProgrammingTheFirst", "a", "programming" },
        { "FinalisingTheFirst", "a", "finalising" },
        { "BetweenTheTwo", "a", "finalised" },
        { "ErasingTheSecond", "b", "erasing" },
        { "ProgrammingTheSecond", "b", "programming" },
        { "FinalisingTheSecond", "b", "finalising" },
    };
    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.name);
        folder.deleteRecursively();
        PlatformTest::SimulatorHarness daemon ({ SlowOldUnit ("a"), SlowOldUnit ("b") });
        ProgramRun run ({ "update", "--json" });
        // The moment is the unit's own state, polled until it comes.
        while (run.Running() && StateOf (daemon, moment.key) != moment.state)
            std::this_thread::yield();
        ASSERT_TRUE (run.Running()) << "the run ended before " << moment.name;
        run.Signal (SIGKILL);
        ASSERT_EQ (run.Wait(), 128 + SIGKILL);
        CheckAfterKill (daemon);
    }
}

TEST_F (JournalKills, AtSeededRandomMoments)
{
    std::mt19937 moments (20261217);
    for (int round = 0; round < 8; ++round)
    {
        folder.deleteRecursively();
        PlatformTest::SimulatorHarness daemon ({ SlowOldUnit ("a"), SlowOldUnit ("b") });
        const auto delay = std::chrono::milliseconds (std::uniform_int_distribution<int> (0, 3000) (moments));
        SCOPED_TRACE ("killed after " + std::to_string (delay.count()) + " ms");
        ProgramRun run ({ "update", "--json" });
        const auto due = std::chrono::steady_clock::now() + delay;
        while (run.Running() && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for (1ms);   // the moment itself is what is chosen here
        if (run.Running())
            run.Signal (SIGKILL);
        run.Wait();
        CheckAfterKill (daemon);
    }
}
}
