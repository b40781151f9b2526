// Arrival and removal notifications delivered through a notification port's
// run-loop source, pumped here as the message loop would run it.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Platform/RunLoopPump.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using namespace PlatformTest;

// What one notification's handler saw.
struct Recorder
{
    // Counts every call, including those that leave the iterator full.
    int calls = 0;
    // When false, the handler returns without emptying its iterator, which leaves the notification
    // unarmed.
    bool drains = true;
    std::vector<io_object_t> objects;   // held: one reference each
    // Runs parallel to `objects`: the same index means the same service.
    std::vector<std::string> uids;
    std::thread::id thread;

    // The refcon is the Recorder given at registration, so that Recorder must stay in place for as
    // long as the port can deliver.
    static void Handler (void* refcon, io_iterator_t iterator)
    {
        auto& self = *static_cast<Recorder*> (refcon);
        ++self.calls;
        self.thread = std::this_thread::get_id();
        if (! self.drains)
            return;
        // Drain passes on a reference with each object. Running the iterator to its end is also
        // what arms the notification for the next event.
        for (const io_object_t object : Drain (iterator))
        {
            self.objects.push_back (object);
            self.uids.push_back (StringProperty (object, "device UID"));
        }
    }

    // The recorders are fixture members, so this runs after TearDown has destroyed the port, when
    // no handler can add to the list any more.
    ~Recorder() { ReleaseAll (objects); }
};

// One port with an arrival and a removal notification on the current run
// loop, both armed.
class NotificationFixture : public testing::Test
{
protected:
    // Called by each test and not by gtest, because a test first decides whether a daemon is
    // running and how it behaves.
    void SetUpPort()
    {
        port = IONotificationPortCreate (kIOMainPortDefault);
        ASSERT_NE (port, nullptr);
        // The source belongs to the calling thread's run loop, so the handlers run only while that
        // thread pumps it.
        CFRunLoopAddSource (CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource (port), kCFRunLoopDefaultMode);
        ASSERT_EQ (IOServiceAddMatchingNotification (port, kIOFirstMatchNotification, IOServiceNameMatching ("VRX_Driver"),
                                                     Recorder::Handler, &arrivals, &arrivalIterator), kIOReturnSuccess);
        ASSERT_EQ (IOServiceAddMatchingNotification (port, kIOTerminatedNotification, IOServiceNameMatching ("VRX_Driver"),
                                                     Recorder::Handler, &removals, &removalIterator), kIOReturnSuccess);
        // The first drain does two jobs: it takes the services that exist already and arms the
        // notification. Without it no later arrival would reach the handler.
        present = Drain (arrivalIterator);
        EXPECT_TRUE (Drain (removalIterator).empty());
    }

    // Runs after the test body, so a daemon local to the test is already gone. The port is null if
    // a test ended before setting it up.
    void TearDown() override
    {
        ReleaseAll (present);
        if (port != nullptr)
            IONotificationPortDestroy (port);
        IOObjectRelease (arrivalIterator);
        IOObjectRelease (removalIterator);
        // The interval outlives the test that shortens it, so it is put back for the next one.
        SimulatorSettings::SetReconnectInterval (std::chrono::milliseconds (500));
    }

    // Runs the sources until `done`, for at most five seconds of daemon work.
    static bool PumpUntil (const std::function<bool()>& done)
    {
        // The condition is looked at between short pumps and once more at the end, so an event
        // handled in the last pump still counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (! done() && std::chrono::steady_clock::now() < deadline)
            PumpRunLoopSources (std::chrono::milliseconds (50));
        return done();
    }

    IONotificationPortRef port = nullptr;
    io_iterator_t arrivalIterator = 0;
    io_iterator_t removalIterator = 0;
    std::vector<io_object_t> present;
    Recorder arrivals;
    Recorder removals;
};

TEST_F (NotificationFixture, ArmingYieldsThePresentServicesAndNothingRemoved)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA016, 1, 0x01000007) });
    SetUpPort();
    EXPECT_EQ (present, MatchingServices());   // the same handles; the extra references go with `present`
    // Each handle has two references, one from arming and one from the scan inside the comparison.
    // This drops one of them, and TearDown walks the same list to drop the other.
    ReleaseAll (present);
    // Services taken while arming are not announced a second time, so no source has work.
    EXPECT_EQ (PumpRunLoopSources (std::chrono::milliseconds (0)), 0);
    EXPECT_EQ (arrivals.calls + removals.calls, 0);
}

TEST_F (NotificationFixture, PlugAndUnplugReachTheHandlersOnlyWhenTheSourceRuns)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    SetUpPort();

    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Plug, "b", R"({"uid": "VRX-b", "deviceId": "0xA016"})"), "");
    EXPECT_EQ (arrivals.calls, 0);   // the event waits for the run loop
    ASSERT_TRUE (PumpUntil ([&] { return arrivals.calls > 0; }));
    EXPECT_EQ (arrivals.thread, std::this_thread::get_id());
    // Unit "a" was present when the notification was armed, so only the plugged one is reported.
    ASSERT_EQ (arrivals.uids, std::vector<std::string> { "VRX-b" });

    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Unplug, "b"), "");
    ASSERT_TRUE (PumpUntil ([&] { return removals.calls > 0; }));
    ASSERT_EQ (removals.objects.size(), 1u);
    // Removal hands out the handle that arrival gave, so a holder can find its service by
    // comparing handles.
    EXPECT_EQ (removals.objects[0], arrivals.objects[0]);   // the held service, as the unit-access code compares
    CFStringRef className = IOObjectCopyClass (removals.objects[0]);
    EXPECT_TRUE (CFEqual (className, CFSTR ("IOUserService")));   // a DriverKit service
    CFRelease (className);
    EXPECT_EQ (arrivals.calls, 1);
    EXPECT_EQ (removals.calls, 1);
}

TEST_F (NotificationFixture, APowerCycleIsARemovalThenAnArrival)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    SetUpPort();
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::PowerCycle, "a"), "");
    ASSERT_TRUE (PumpUntil ([&] { return removals.calls > 0 && arrivals.calls > 0; }));
    ASSERT_EQ (removals.objects.size(), 1u);
    EXPECT_EQ (removals.objects[0], present[0]);
    EXPECT_EQ (arrivals.uids, std::vector<std::string> { "VRX-a" });
    EXPECT_NE (arrivals.objects[0], present[0]);   // a new service
}

TEST_F (NotificationFixture, ADaemonStartedLaterIsAnnouncedAndOneThatStopsTakesItsServices)
{
    TemporaryFolder folder;
    // Set before the port is made, so that arming finds nobody at this path; it must succeed all
    // the same, with nothing present.
    setenv ("VRX_UNIT_SOCKET", (folder.path + "/later.sock").c_str(), 1);
    // The daemon is looked for every 2 ms, so the test does not wait out the usual interval.
    SimulatorSettings::SetReconnectInterval (std::chrono::milliseconds (2));
    SetUpPort();
    EXPECT_TRUE (present.empty());

    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA016, 1, 0x01000007) });
    // Counts services and not calls, since two arrivals may come in one call or in two.
    ASSERT_TRUE (PumpUntil ([&] { return arrivals.objects.size() == 2; }));
    EXPECT_EQ (arrivals.uids, (std::vector<std::string> { "VRX-a", "VRX-b" }));

    daemon.Stop();
    ASSERT_TRUE (PumpUntil ([&] { return removals.objects.size() == 2; }));
    EXPECT_EQ (removals.objects, arrivals.objects);
}

TEST_F (NotificationFixture, AHandlerThatLeavesItsIteratorFullIsNotCalledAgain)
{
    SimulatorHarness daemon ({});
    SetUpPort();
    // Only now, after arming: the first plug still calls the handler, which then leaves the
    // iterator full.
    arrivals.drains = false;
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Plug, "a", R"({"uid": "VRX-a"})"), "");
    ASSERT_TRUE (PumpUntil ([&] { return arrivals.calls == 1; }));
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Plug, "b", R"({"uid": "VRX-b"})"), "");
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Unplug, "b"), "");
    // The removal of "b" serves as a marker: once it is delivered, the earlier arrival of "b" has
    // had its chance to call the handler, and the count must still be 1.
    ASSERT_TRUE (PumpUntil ([&] { return removals.calls == 1; }));
    EXPECT_EQ (arrivals.calls, 1);

    // Draining re-arms it; both waiting services come out first.
    const auto waiting = Drain (arrivalIterator);
    // "a" and "b" both come out, although "b" has been unplugged since.
    EXPECT_EQ (waiting.size(), 2u);
    ReleaseAll (waiting);
    arrivals.drains = true;
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Plug, "c", R"({"uid": "VRX-c"})"), "");
    ASSERT_TRUE (PumpUntil ([&] { return arrivals.calls == 2; }));
    // The first call returned before recording anything and the test drained the rest itself, so
    // "c" stands alone.
    EXPECT_EQ (arrivals.uids, std::vector<std::string> { "VRX-c" });
}

TEST_F (NotificationFixture, AUnitVanishingDuringProgrammingIsRemovedAndItsCallsFail)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    // The fault is set before programming starts, so that the unit disappears in the middle of the
    // writes.
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"vanishAfterBlocks": 2})"), "");
    SetUpPort();
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    ASSERT_EQ (Call (connection, Selector::startErase), kIOReturnSuccess);
    ASSERT_EQ (Call (connection, Selector::beginProgramming), kIOReturnSuccess);

    const std::vector<uint8_t> block (4096, 0x11);
    kern_return_t result = kIOReturnSuccess;
    // Up to four blocks against a limit of two, stopping at the first failure, so `result` holds
    // the error of the write that met the missing unit.
    for (int i = 0; i < 4 && result == kIOReturnSuccess; ++i)
        result = IOConnectCallStructMethod (connection, Selector::writeBlock, block.data(), block.size(), nullptr, nullptr);
    EXPECT_EQ (result, kIOReturnNoDevice);

    // The failed write is seen at once by its caller; the removal still has to come through the
    // run loop.
    ASSERT_TRUE (PumpUntil ([&] { return removals.calls > 0; }));
    ASSERT_EQ (removals.objects.size(), 1u);
    EXPECT_EQ (removals.objects[0], present[0]);
    uint64_t value = 0;
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnNoDevice);
    // A connection whose unit is gone still has to be closed by its owner.
    IOServiceClose (connection);
}
}
