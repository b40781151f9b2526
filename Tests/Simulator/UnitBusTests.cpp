/*
 * Drives the bus directly, with no socket in between: two units are plugged in, then opened, read,
 * held, unplugged and power-cycled while a listener records what the bus announces. A test names a
 * unit by its key, the bus gives it a service id on arrival, and a successful open turns that id
 * into a connection id. Calls pass the connection id together with the owner that opened it.
 * Opens, calls and closes answer with a result code, whereas plugging, holding and power-cycling
 * answer with a text that is empty on success.
 */
#include "SimulatorTestSupport.h"

#include "Bus/UnitBus.h"
#include "Unit/UnitRegisters.h"

#include <gtest/gtest.h>

namespace
{
using namespace SimTest;
namespace Result = UnitWire::Result;

// Keeps just what the tests compare: whether a service came or went, and which id it had.
struct Event
{
    UnitWire::ServiceEventKind kind;
    uint32_t serviceId;
};

// Appends in the order the bus calls it, so the index into `events` is the order of announcement.
class RecordingListener final : public UnitBus::Listener
{
public:
    void ServiceArrived (const UnitWire::ServiceRecord& s) override { events.push_back ({ UnitWire::ServiceEventKind::Arrived, s.serviceId }); }
    void ServiceRemoved (const UnitWire::ServiceRecord& s) override { events.push_back ({ UnitWire::ServiceEventKind::Removed, s.serviceId }); }
    std::vector<Event> events;
};

class BusFixture : public testing::Test
{
protected:
    // The listener is set after both units are plugged in, so their arrivals are not recorded and
    // each test counts events from zero. Failures are reported with EXPECT because googletest's
    // ASSERT macros cannot be used in a constructor.
    BusFixture()
    {
        EXPECT_EQ (bus.Plug (Unit (0xA008, 1, 0x01000007, "a")), "");
        EXPECT_EQ (bus.Plug (Unit (0xA116, 2, 0x02000103, "b")), "");
        bus.SetListener (&listener);
    }

    // Asks the bus afresh each time, since a power-cycle gives the unit a new id. The key must
    // belong to a unit the bus knows: the result is dereferenced unchecked.
    uint32_t ServiceOf (const std::string& key) { return bus.Find (key)->serviceId; }

    // The connection starts at 0, so a refused open returns 0 as long as the bus leaves it alone,
    // which the test of the gone client checks.
    uint32_t OpenAs (const std::string& key, UnitBus::OwnerId owner, uint32_t expected = Result::success)
    {
        uint32_t connection = 0;
        EXPECT_EQ (bus.Open (ServiceOf (key), UnitWire::userClientType, owner, connection), expected) << key;
        return connection;
    }

    // Selector 14 takes two inputs, 0 and the offset, and is asked for one output. A failed call
    // may give no outputs; `value` then becomes 0 instead of keeping an earlier reading.
    uint32_t ReadRegister (uint32_t connection, UnitBus::OwnerId owner, uint32_t offset, uint64_t& value)
    {
        std::vector<uint64_t> outputs;
        const uint32_t result = bus.CallScalar (connection, owner, UnitWire::ScalarCall { connection, 14, { 0, offset }, 1 }, outputs);
        value = outputs.empty() ? 0 : outputs[0];
        return result;
    }

    ManualClock clock;
    // 100 is where service ids start: unit a, plugged in first, gets 100.
    UnitBus bus { clock, 100 };
    RecordingListener listener;
};

TEST_F (BusFixture, ServicesCarryTheirIdentity)
{
    const auto services = bus.Services ("VRX_Driver");
    ASSERT_EQ (services.size(), 2u);
    EXPECT_EQ (services[0].serviceId, 100u);
    EXPECT_NE (services[0].parentId, services[0].serviceId);
    EXPECT_EQ (services[0].className, "VRX_Driver");
    EXPECT_EQ (services[0].deviceUid, "UID-a");
    // The device id is given as bytes, low byte first: 0xA008 becomes 08 A0.
    EXPECT_EQ (services[0].deviceId, (Bytes { 0x08, 0xA0 }));
    EXPECT_EQ (services[1].deviceId, (Bytes { 0x16, 0xA1 }));
    // An empty class name matches every service, another class name none.
    EXPECT_EQ (bus.Services ("").size(), 2u);
    EXPECT_TRUE (bus.Services ("IOPCIDevice").empty());

    // Faults set on a plugged-in unit show in the next description, without plugging it in again.
    bus.Find ("a")->unit->Faults().noDeviceUid = true;
    bus.Find ("b")->unit->Faults().noDeviceId = true;
    UnitWire::ServiceRecord a, b;
    ASSERT_EQ (bus.Describe (ServiceOf ("a"), a), Result::success);
    ASSERT_EQ (bus.Describe (ServiceOf ("b"), b), Result::success);
    EXPECT_FALSE (a.deviceUid.has_value());
    EXPECT_TRUE (a.deviceId.has_value());
    EXPECT_TRUE (b.deviceUid.has_value());
    EXPECT_FALSE (b.deviceId.has_value());
    EXPECT_EQ (bus.Describe (12345, a), Result::notFound);
}

TEST_F (BusFixture, OneConnectionPerUnit)
{
    const uint32_t first = OpenAs ("a", 1);
    EXPECT_NE (first, 0u);
    OpenAs ("a", 2, Result::exclusiveAccess);
    OpenAs ("a", 1, Result::exclusiveAccess);   // the same client a second time too
    OpenAs ("b", 2);

    // A wrong owner gets the same answer as for a connection that is not open, and its failed
    // close leaves the connection to the real owner.
    uint64_t value = 0;
    EXPECT_EQ (ReadRegister (first, 2, 0x000, value), Result::notOpen) << "a connection is its owner's alone";
    EXPECT_EQ (bus.Close (first, 2), Result::notOpen);
    EXPECT_EQ (bus.Close (first, 1), Result::success);
    EXPECT_EQ (bus.Close (first, 1), Result::notOpen);
    OpenAs ("a", 2);

    uint32_t connection = 0;
    // Unit a is still open by owner 2 here, so this answer shows that the type is judged before
    // exclusive access.
    EXPECT_EQ (bus.Open (ServiceOf ("a"), 0, 3, connection), Result::unsupported) << "user-client type 0";
    EXPECT_EQ (bus.Open (999, 24, 3, connection), Result::notFound);
}

TEST_F (BusFixture, HoldPlaysAnotherApplication)
{
    EXPECT_EQ (bus.Hold ("a"), "");
    OpenAs ("a", 1, Result::exclusiveAccess);
    EXPECT_EQ (bus.Release ("a"), "");
    const uint32_t connection = OpenAs ("a", 1);
    EXPECT_NE (bus.Hold ("a"), "") << "a unit open by a client cannot be held";
    bus.Close (connection, 1);
    EXPECT_NE (bus.Release ("a"), "") << "not held";
    EXPECT_NE (bus.Hold ("nobody"), "");
}

// A refused open answers the code it was given, held or not.
TEST_F (BusFixture, ARefusedOpenAnswersItsCode)
{
    bus.Find ("a")->unit->Faults().refuseOpen = Result::busy;
    OpenAs ("a", 1, Result::busy);
    EXPECT_EQ (bus.Hold ("a"), "");
    OpenAs ("a", 1, Result::busy);
    // Zero switches the refusal off. The hold made in the meantime was accepted, so it now decides
    // the answer.
    bus.Find ("a")->unit->Faults().refuseOpen = 0;
    OpenAs ("a", 1, Result::exclusiveAccess);
}

TEST_F (BusFixture, AGoneClientReleasesItsUnitsAtOnce)
{
    OpenAs ("a", 1);
    OpenAs ("b", 1);
    const uint32_t other = OpenAs ("a", 2, Result::exclusiveAccess);
    EXPECT_EQ (other, 0u);
    // Owner 1 has two connections and closes neither; this one call must end both for owner 2 to
    // get in.
    bus.ReleaseOwner (1);
    OpenAs ("a", 2);
    OpenAs ("b", 2);
}

TEST_F (BusFixture, PowerCycleIsARemovalThenAnArrivalUnderANewService)
{
    const uint32_t before = ServiceOf ("a");
    const uint32_t connection = OpenAs ("a", 1);
    ASSERT_EQ (bus.PowerCycle ("a"), "");
    const uint32_t after = ServiceOf ("a");
    EXPECT_NE (after, before);
    ASSERT_EQ (listener.events.size(), 2u);
    EXPECT_EQ (listener.events[0].kind, UnitWire::ServiceEventKind::Removed);
    EXPECT_EQ (listener.events[0].serviceId, before);
    EXPECT_EQ (listener.events[1].kind, UnitWire::ServiceEventKind::Arrived);
    EXPECT_EQ (listener.events[1].serviceId, after);

    // The old connection id is still known to its owner, hence noDevice and not notOpen, and
    // closing it below succeeds. It does not stop another owner from opening the returned unit.
    uint64_t value = 0;
    EXPECT_EQ (ReadRegister (connection, 1, 0x000, value), Result::noDevice) << "the old connection reaches nothing";
    OpenAs ("a", 2);
    EXPECT_EQ (bus.Close (connection, 1), Result::success);
}

TEST_F (BusFixture, UnplugAndPlugBackIn)
{
    ASSERT_EQ (bus.Unplug ("b"), "");
    EXPECT_EQ (bus.Services ("").size(), 1u);
    EXPECT_NE (bus.Unplug ("b"), "");
    // An unplugged unit keeps its slot and its key, so a power-cycle can bring it back. The two
    // events are one removal from the first Unplug and one arrival from here; the refused second
    // Unplug announces nothing.
    ASSERT_EQ (bus.PowerCycle ("b"), "");
    EXPECT_EQ (bus.Services ("").size(), 2u);
    ASSERT_EQ (listener.events.size(), 2u);
    EXPECT_EQ (listener.events[0].kind, UnitWire::ServiceEventKind::Removed);
    EXPECT_EQ (listener.events[1].kind, UnitWire::ServiceEventKind::Arrived);
    EXPECT_NE (bus.Plug (Unit (0xA008, 1, 0x01000007, "a")), "") << "keys are unique";
}

TEST_F (BusFixture, AVanishingUnitGoesAwayInTheMiddleOfProgramming)
{
    bus.Find ("b")->unit->Faults().vanishAfterBlocks = 2;
    const uint32_t connection = OpenAs ("b", 1);
    std::vector<uint64_t> outputs;
    // Selectors 25 and 26 go before the blocks, in this order, as in the full update over the
    // socket.
    for (uint32_t selector : { 25u, 26u })
        ASSERT_EQ (bus.CallScalar (connection, 1, { connection, selector, {}, 0 }, outputs), Result::success);

    const UnitWire::StructCall block { connection, 28, Bytes (4096, 1), 0 };
    EXPECT_EQ (bus.CallStruct (connection, 1, block), Result::success);
    EXPECT_TRUE (listener.events.empty());
    // The second block reaches the limit of 2: the call itself still succeeds and the removal is
    // announced during it. The third block is the first to find no device.
    EXPECT_EQ (bus.CallStruct (connection, 1, block), Result::success);
    ASSERT_EQ (listener.events.size(), 1u);
    EXPECT_EQ (listener.events[0].kind, UnitWire::ServiceEventKind::Removed);
    EXPECT_EQ (bus.CallStruct (connection, 1, block), Result::noDevice);
    EXPECT_EQ (bus.Services ("").size(), 1u);

    // Programming was cut short, so the unit comes back with the factory firmware and not the
    // 0x02000103 it was plugged in with.
    ASSERT_EQ (bus.PowerCycle ("b"), "");
    EXPECT_EQ (bus.Find ("b")->unit->Description().firmwareVersion, UnitRegisters::factoryFirmware);
}

// Calls on a connection whose unit has gone answer noDevice, or the code the
// unit was told to answer with; the unit's own calls are not touched.
TEST_F (BusFixture, AGoneUnitsConnectionAnswersItsGoneAnswer)
{
    // Set while the unit is present, it changes nothing yet: the first read below still succeeds.
    bus.Find ("a")->unit->Faults().goneAnswer = 0xE00002D9;   // kIOReturnNotAttached
    const uint32_t a = OpenAs ("a", 1);
    const uint32_t b = OpenAs ("b", 1);
    uint64_t value = 0;
    EXPECT_EQ (ReadRegister (a, 1, 0x000, value), Result::success);
    ASSERT_EQ (bus.Unplug ("a"), "");
    ASSERT_EQ (bus.Unplug ("b"), "");
    EXPECT_EQ (ReadRegister (a, 1, 0x000, value), 0xE00002D9u);
    EXPECT_EQ (bus.CallStruct (a, 1, { a, 28, Bytes (16, 1), 0 }), 0xE00002D9u);
    EXPECT_EQ (ReadRegister (b, 1, 0x000, value), Result::noDevice);
}

TEST_F (BusFixture, BoundedNumberOfUnits)
{
    // Counting starts at the slots already taken, 2 here, so the fixture's units are part of the
    // limit. Each key is new, so the last refusal cannot be blamed on a duplicate.
    for (size_t i = bus.Slots().size(); i < UnitBus::maxUnits; ++i)
        ASSERT_EQ (bus.Plug (Unit (0xA008, 1, 0x01000007, "extra" + std::to_string (i))), "");
    EXPECT_NE (bus.Plug (Unit (0xA008, 1, 0x01000007, "one-too-many")), "");
}
}
