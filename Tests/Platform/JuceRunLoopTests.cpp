// On the JUCE message thread a notification port's source is watched by JUCE's
// own event loop: the handler runs inside the message loop, on the message
// thread, with nobody pumping.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Platform/RunLoopPump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
using namespace PlatformTest;

// Plugs in a unit while JUCE's message loop runs and records how the arrival handler is called.
// The source is added on the message thread and the iterator drained to arm it; a queued call then
// plugs the unit, and the handler notes uid and thread before it stops the loop. The message
// manager must exist before the source is added and is deleted at the end.
struct Arrivals
{
    std::vector<std::string> uids;
    bool onMessageThread = false;

    // Static, because the port takes a plain function; refcon brings back the Arrivals object
    // given at registration.
    static void Handler (void* refcon, io_iterator_t iterator)
    {
        auto& self = *static_cast<Arrivals*> (refcon);
        self.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        for (const io_object_t object : Drain (iterator))
        {
            self.uids.push_back (StringProperty (object, "device UID"));
            IOObjectRelease (object);
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};

TEST (JuceRunLoop, HandlersRunInsideTheMessageLoop)
{
    // The first call creates the manager and makes this thread the message thread. It has to come
    // before the source is added to the run loop.
    juce::MessageManager::getInstance();
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });

    Arrivals arrivals;
    IONotificationPortRef port = IONotificationPortCreate (kIOMainPortDefault);
    ASSERT_NE (port, nullptr);
    CFRunLoopAddSource (CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource (port), kCFRunLoopDefaultMode);
    io_iterator_t iterator = 0;
    ASSERT_EQ (IOServiceAddMatchingNotification (port, kIOFirstMatchNotification, IOServiceNameMatching ("VRX_Driver"),
                                                 Arrivals::Handler, &arrivals, &iterator), kIOReturnSuccess);
    // Arms the notification and discards unit "a", which was there from the start, so only "b" can
    // be recorded.
    ReleaseAll (Drain (iterator));

    // The source belongs to JUCE: pumping finds nothing to run.
    EXPECT_EQ (PumpRunLoopSources (std::chrono::milliseconds (0)), 0);

    // Only queued here. It runs once the loop below does, so the arrival happens with the loop
    // already dispatching.
    juce::MessageManager::callAsync ([&] {
        EXPECT_EQ (daemon.Control (UnitWire::ControlCommand::Plug, "b", R"({"uid": "VRX-b"})"), "");
    });
    // Ends the loop after five seconds if no arrival comes; the uid comparison then fails instead
    // of the test hanging.
    juce::Timer::callAfterDelay (5000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    EXPECT_EQ (arrivals.uids, std::vector<std::string> { "VRX-b" });
    EXPECT_TRUE (arrivals.onMessageThread);
    IONotificationPortDestroy (port);
    IOObjectRelease (iterator);
    juce::MessageManager::deleteInstance();
}
}
