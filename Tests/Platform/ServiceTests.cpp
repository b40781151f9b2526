// Finding services and reading their registry properties through the daemon,
// and what a missing, refusing, restarted or silent daemon looks like.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Client/WireClient.h"

#include "Server/SocketPath.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using namespace PlatformTest;

// Runs the service calls against a simulator daemon started in each test and checks the handles,
// properties and error codes that come back. Small helpers read a device ID or a class name and
// release what they obtained, so the tests only release the services they hold. Most scenarios
// change the daemon and then repeat a call: a unit is unplugged, a property is left out, or the
// daemon refuses, is full, restarts or falls silent. A failed scan must give an error code along
// with its empty list, so that a caller can tell it from a scan that found no units.
uint16_t DeviceIdOf (io_service_t service, kern_return_t& result)
{
    // The device ID is a property of the parent entry and not of the service, so the parent is
    // fetched first; it comes with a reference that is released at the end.
    io_registry_entry_t parent = 0;
    result = IORegistryEntryGetParentEntry (service, kIOServicePlane, &parent);
    if (result != kIOReturnSuccess)
        return 0;
    CFMutableDictionaryRef properties = nullptr;
    result = IORegistryEntryCreateCFProperties (parent, &properties, kCFAllocatorDefault, 0);
    uint16_t deviceId = 0;
    if (result == kIOReturnSuccess)
    {
        // A missing property leaves the ID at 0 while `result` stays a success, so callers can
        // tell "no such property" from "could not read".
        if (auto data = static_cast<CFDataRef> (CFDictionaryGetValue (properties, CFSTR ("device-id"))))
        {
            UInt8 bytes[2] = {};
            CFDataGetBytes (data, CFRangeMake (0, 2), bytes);
            // Low byte first: the bytes 08 A0 give 0xA008.
            deviceId = uint16_t (bytes[0] | bytes[1] << 8);
        }
        // The dictionary owns the data, so the bytes had to be copied out before this.
        CFRelease (properties);
    }
    IOObjectRelease (parent);
    return deviceId;
}

std::string ClassOf (io_object_t object)
{
    CFStringRef name = IOObjectCopyClass (object);
    // The text is copied into the std::string here, because the pointer is good only while `name`
    // lives.
    std::string text = name != nullptr ? CFStringGetCStringPtr (name, kCFStringEncodingMacRoman) : "";
    if (name != nullptr)
        CFRelease (name);
    return text;
}

// No path is written out as the expected one: the client's answer is held against the daemon's own
// function, for both variables set, only the folder set, and neither set. Should the two rules
// drift apart, client and daemon would look in different places.
TEST (SocketPath, FollowsTheDaemonsRule)
{
    struct Case
    {
        const char* unitSocket;
        const char* runtimeFolder;
    };
    const Case cases[] = { { "/x/unit.sock", "/run/user/7" }, { nullptr, "/run/user/7" }, { nullptr, nullptr } };
    for (const Case& c : cases)
    {
        // A null entry means the variable is absent, which is not the same as set but empty.
        c.unitSocket != nullptr ? setenv ("VRX_UNIT_SOCKET", c.unitSocket, 1) : unsetenv ("VRX_UNIT_SOCKET");
        c.runtimeFolder != nullptr ? setenv ("XDG_RUNTIME_DIR", c.runtimeFolder, 1) : unsetenv ("XDG_RUNTIME_DIR");
        EXPECT_EQ (SimulatorSettings::SocketPath(), DefaultSocketPath());
    }
    unsetenv ("XDG_RUNTIME_DIR");
}

// No daemon is a failure the caller can name, not an empty list that would
// read as "no units".
TEST (Services, NoDaemonIsNoDeviceNotAnEmptyList)
{
    // A new folder of its own, so nobody can be listening at this path.
    TemporaryFolder folder;
    setenv ("VRX_UNIT_SOCKET", (folder.path + "/nobody.sock").c_str(), 1);
    // Starts as a success, so a scan that forgot to report its error would be caught.
    kern_return_t result = kIOReturnSuccess;
    EXPECT_TRUE (MatchingServices (&result).empty());
    EXPECT_EQ (result, kIOReturnNoDevice);
}

TEST (Services, EachUnitIsOneServiceWithItsIdentity)
{
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007), Unit ("a116", 0xA116, 2, 0x02000103) });
    const auto services = MatchingServices();
    ASSERT_EQ (services.size(), 2u);

    const struct
    {
        const char* uid;
        uint16_t deviceId;
    } expected[] = { { "VRX-a008", 0xA008 }, { "VRX-a116", 0xA116 } };
    // Goes by position: the services must come in the order in which the daemon was given its
    // units.
    for (size_t i = 0; i < services.size(); ++i)
    {
        EXPECT_EQ (StringProperty (services[i], "device UID"), expected[i].uid);
        EXPECT_EQ (StringProperty (services[i], "IOClass"), "IOUserService");
        EXPECT_EQ (StringProperty (services[i], "IOUserClass"), "VRX_Driver");
        EXPECT_EQ (ClassOf (services[i]), "IOUserService");
        // Starts as an error, so the success checked below must have been written by the helper.
        kern_return_t result = kIOReturnError;
        EXPECT_EQ (DeviceIdOf (services[i], result), expected[i].deviceId);
        EXPECT_EQ (result, kIOReturnSuccess);
    }

    // A second scan gives the same handles, so held services compare equal.
    const auto again = MatchingServices();
    EXPECT_EQ (again, services);
    // The handles are the same but the second scan added references of its own, so both lists are
    // released.
    ReleaseAll (again);

    io_registry_entry_t parent = 0;
    // The parent exists in the service plane only; asked for another plane, the call fails and
    // leaves nothing to release.
    EXPECT_EQ (IORegistryEntryGetParentEntry (services[0], "IODeviceTree", &parent), kIOReturnNotFound);
    ReleaseAll (services);
}

// A DriverKit service matches by its name, or by its kernel class and that
// class's base; the driver's own class is no kernel class and matches nothing.
TEST (Services, MatchingByNameOrKernelClass)
{
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007), Unit ("a116", 0xA116, 2, 0x02000103) });
    const struct
    {
        const char* name;
        // Not released here: the matching call takes over the caller's reference, on success and
        // on failure.
        CFMutableDictionaryRef matching;
        size_t matched;
    } cases[] = {
        { "name VRX_Driver", IOServiceNameMatching ("VRX_Driver"), 2 },
        { "name of another driver", IOServiceNameMatching ("Other_Driver"), 0 },
        { "class IOUserService", IOServiceMatching ("IOUserService"), 2 },
        { "class IOService", IOServiceMatching ("IOService"), 2 },
        { "class VRX_Driver", IOServiceMatching ("VRX_Driver"), 0 },
    };
    for (const auto& c : cases)
    {
        io_iterator_t iterator = 0;
        // Finding nothing is a success with an empty iterator, so the rows that expect 0 pass this
        // check too.
        ASSERT_EQ (IOServiceGetMatchingServices (kIOMainPortDefault, c.matching, &iterator), kIOReturnSuccess) << c.name;
        const auto services = Drain (iterator);
        IOObjectRelease (iterator);
        EXPECT_EQ (services.size(), c.matched) << c.name;
        ReleaseAll (services);
    }
}

// One property at a time: a new reference, or null for a property the entry
// lacks and for an entry that is gone.
TEST (Services, OnePropertyIsReadWithoutTheWholeTable)
{
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007) });
    // Comes with a reference, which keeps the handle usable through the unplugging below.
    const io_service_t service = ServiceWithUid ("VRX-a008");
    ASSERT_NE (service, 0u);
    const CFTypeRef uid = IORegistryEntryCreateCFProperty (service, CFSTR ("device UID"), kCFAllocatorDefault, 0);
    ASSERT_NE (uid, nullptr);
    EXPECT_TRUE (CFEqual (uid, CFSTR ("VRX-a008")));
    CFRelease (uid);
    EXPECT_EQ (IORegistryEntryCreateCFProperty (service, CFSTR ("device-id"), kCFAllocatorDefault, 0), nullptr)
        << "the parent's property, not the service's";

    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Unplug, "a008"), "");
    EXPECT_EQ (IORegistryEntryCreateCFProperty (service, CFSTR ("device UID"), kCFAllocatorDefault, 0), nullptr);
    IOObjectRelease (service);
}

TEST (Services, MissingPropertiesAreAbsentFromTheDictionaries)
{
    // Each unit lacks a different property, so each also shows that the other one is still read
    // correctly.
    UnitDescription noUid = Unit ("no-uid", 0xA008, 1, 0x01000007);
    noUid.faults.noDeviceUid = true;
    UnitDescription noDeviceId = Unit ("no-id", 0xA016, 1, 0x01000007);
    noDeviceId.faults.noDeviceId = true;
    SimulatorHarness daemon ({ noUid, noDeviceId });

    const auto services = MatchingServices();
    ASSERT_EQ (services.size(), 2u);
    kern_return_t result = kIOReturnError;
    // The helper gives an empty text for a property that is not there.
    EXPECT_EQ (StringProperty (services[0], "device UID"), "");
    EXPECT_EQ (DeviceIdOf (services[0], result), 0xA008);
    EXPECT_EQ (StringProperty (services[1], "device UID"), "VRX-no-id");
    // 0 together with a success: the parent was read and simply has no such key.
    EXPECT_EQ (DeviceIdOf (services[1], result), 0);
    EXPECT_EQ (result, kIOReturnSuccess);
    ReleaseAll (services);
}

TEST (Services, AServiceThatWentAwayKeepsItsClassButHasNoProperties)
{
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007) });
    const io_service_t service = ServiceWithUid ("VRX-a008");
    ASSERT_NE (service, 0u);
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Unplug, "a008"), "");

    CFMutableDictionaryRef properties = nullptr;
    EXPECT_EQ (IORegistryEntryCreateCFProperties (service, &properties, kCFAllocatorDefault, 0), kIOReturnNotFound);
    // On failure the pointer stays null, so there is no dictionary to release.
    EXPECT_EQ (properties, nullptr);
    // The class is still answered after the unit has gone, unlike the properties.
    EXPECT_EQ (ClassOf (service), "IOUserService");
    io_connect_t connection = 0;
    EXPECT_EQ (IOServiceOpen (service, mach_task_self(), userClientType, &connection), kIOReturnNotFound);
    // Drops the only reference; a unit that is gone does not release it for its holder.
    EXPECT_EQ (IOObjectRelease (service), kIOReturnSuccess);
    EXPECT_EQ (IOObjectRelease (service), kIOReturnBadArgument);   // the handle is gone with its last reference
}

TEST (Services, ADaemonThatRefusesOurUserIsNotPrivileged)
{
    // The function decides by user ID who may connect; this one turns everybody away.
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007) }, [] (uid_t) { return false; });
    kern_return_t result = kIOReturnSuccess;
    EXPECT_TRUE (MatchingServices (&result).empty());
    EXPECT_EQ (result, kIOReturnNotPrivileged);
}

TEST (Services, ADaemonWithNoRoomForUsIsAnErrorNotNoUnits)
{
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007) });
    // Keeps every client connected until the end of the test; a client destroyed earlier would
    // free its place.
    std::vector<std::unique_ptr<WireClient>> others;
    // Takes exactly as many places as the server has, so the scan below is the first one too many.
    for (size_t i = 0; i < UnitServer::maxClients; ++i)
    {
        others.push_back (std::make_unique<WireClient>());
        ASSERT_EQ (others.back()->Connect (daemon.SocketPath()), "");
        UnitWire::Message reply;
        // A full round trip for each client shows that the server has really taken it on; a
        // connection alone might still be waiting in the backlog.
        ASSERT_EQ (others.back()->Call (UnitWire::ListServices {}, reply, 2000), "") << "client " << i;
    }

    kern_return_t result = kIOReturnSuccess;
    EXPECT_TRUE (MatchingServices (&result).empty());
    EXPECT_EQ (result, kIOReturnNoResources);
}

TEST (Services, ARestartedDaemonIsFoundAgain)
{
    {
        SimulatorHarness first ({ Unit ("a008", 0xA008, 1, 0x01000007) });
        // The scan makes the layer talk to the first daemon, so that it has a connection to lose
        // when this block ends.
        ReleaseAll (MatchingServices());
    }
    // Two units where the first daemon had one, so an answer left over from before could not pass
    // the count below.
    SimulatorHarness second ({ Unit ("b", 0xA016, 1, 0x01000007), Unit ("c", 0xA108, 1, 0x01000007) });
    kern_return_t result = kIOReturnError;
    const auto services = MatchingServices (&result);
    EXPECT_EQ (result, kIOReturnSuccess);
    EXPECT_EQ (services.size(), 2u);
    ReleaseAll (services);
}

// A socket that takes connections (the kernel's backlog) and never answers.
class SilentDaemon final
{
public:
    SilentDaemon()
    {
        const std::string path = folder.path + "/silent.sock";
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The size limit keeps the path terminated inside the fixed array; a longer one would be
        // cut.
        std::snprintf (address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        listener = socket (AF_UNIX, SOCK_STREAM, 0);
        // The kernel completes connections for a listening socket without any accept, so a client
        // gets through and then waits for a reply. ADD_FAILURE is used because the ASSERT macros
        // return from the function, which a constructor does not allow.
        if (bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof address) != 0 || listen (listener, 16) != 0)
            ADD_FAILURE() << "cannot listen at " << path;
        setenv ("VRX_UNIT_SOCKET", path.c_str(), 1);
    }
    ~SilentDaemon() { close (listener); }

private:
    // Declared before the socket and destroyed after the destructor's body, so the folder goes
    // once the socket is closed.
    TemporaryFolder folder;
    int listener = -1;
};

TEST (Services, ASilentDaemonGivesNotRespondingWithinTheTimeout)
{
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007) });
    // The handle has to come from a daemon that answers; it is then used against the silent one.
    const io_service_t service = ServiceWithUid ("VRX-a008");
    daemon.Stop();

    SilentDaemon silent;
    const ScopedReplyTimeout shortWait (std::chrono::milliseconds (20));
    // Three calls at 20 ms each come to about 60 ms. Were a single one to use the default 2 s, the
    // 1500 ms limit would be broken.
    const auto started = std::chrono::steady_clock::now();

    kern_return_t result = kIOReturnSuccess;
    EXPECT_TRUE (MatchingServices (&result).empty());
    EXPECT_EQ (result, kIOReturnNotResponding);
    CFMutableDictionaryRef properties = nullptr;
    // Not "not found": without a reply nobody can say that the service is gone, so a caller must
    // not treat it as removed.
    EXPECT_EQ (IORegistryEntryCreateCFProperties (service, &properties, kCFAllocatorDefault, 0), kIOReturnNotResponding);
    io_connect_t connection = 0;
    EXPECT_EQ (IOServiceOpen (service, mach_task_self(), userClientType, &connection), kIOReturnNotResponding);
    // A failed open leaves no connection, so there is nothing to close.
    EXPECT_EQ (connection, 0u);

    // Three bounded waits; far below the default 2 s, whatever the machine's load.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (1500));
    IOObjectRelease (service);
}
}
