// The command line's run inside the test's process: the engine runs on a
// unit worker, as the window's does, and this thread only follows it.

#include "CommandLine/CommandRun.h"
#include "CommandLineUnits.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <thread>

namespace
{
using namespace CommandLineUnits;

// The threads of this process.
int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const dirent* entry = readdir (tasks))
            count += entry->d_name[0] != '.';
        closedir (tasks);
    }
    return count;
}

CommandArguments Parsed (std::vector<const char*> words)
{
    words.insert (words.begin(), "VRXUpdater");
    return CommandArguments::Parse (int (words.size()), words.data());
}

// The client is made, and so every call to a unit made, on a thread of the
// run's own that has ended when the run returns, letting go of the unit.
// The worker publishes a snapshot per change, and the command line still
// says every stage of the unit, in order, however quickly one follows the
// other.
TEST (CommandLineOnTheWorker, TheRunIsTheWorkersAndSaysEveryStage)
{
    PlatformTest::TemporaryFolder folder;
    setenv ("XDG_STATE_HOME", (folder.path + "/state").c_str(), 1);
    SimulatorHarness daemon ({ old008 });
    const int threadsBefore = ThreadCount();

    std::atomic<int> made { 0 };
    std::thread::id madeOn;
    const CommandRun::ClientFactory makeClient = [&] () -> std::unique_ptr<Halvo_VRX_UpdateClientLibrary> {
        ++made;
        madeOn = std::this_thread::get_id();
        auto client = std::make_unique<VRX_UpdateClientInterface>();
        client->SetUpNotifications();
        return client;
    };
    std::ostringstream out, err;
    EXPECT_EQ (CommandRun::Run (Parsed ({ "update" }), makeClient, out, err, false), 0) << out.str() << err.str();
    unsetenv ("XDG_STATE_HOME");

    EXPECT_EQ (made.load(), 1);
    EXPECT_NE (madeOn, std::this_thread::get_id());
    EXPECT_EQ (ThreadCount(), threadsBefore) << "the worker has ended";
    EXPECT_NE (daemon.Listing ("a")["heldBy"].toString(), "client");
    EXPECT_EQ (daemon.Listing ("a")["state"].toString(), "finalised");

    const std::string said = out.str();
    const size_t erasing = said.find ("VRX-a: erasing\n");
    const size_t programming = said.find ("VRX-a: programming\n");
    const size_t finalizing = said.find ("VRX-a: finalizing\n");
    const size_t updated = said.find ("VRX-a: updated, ");
    ASSERT_NE (erasing, std::string::npos) << said;
    ASSERT_NE (programming, std::string::npos) << said;
    ASSERT_NE (finalizing, std::string::npos) << said;
    ASSERT_NE (updated, std::string::npos) << said;
    EXPECT_LT (erasing, programming);
    EXPECT_LT (programming, finalizing);
    EXPECT_LT (finalizing, updated);
    EXPECT_NE (said.find ("1 of 1 unit updated."), std::string::npos) << said;
}
}
