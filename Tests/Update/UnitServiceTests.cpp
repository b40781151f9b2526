// A unit service that cannot be asked (gone, or refusing clients) is named
// on the device line, never read as "no units", and asked again every second
// until it answers; then the unit list is worded as usual.

#include "EngineTestSupport.h"

#include "Client/WireClient.h"
#include "Server/UnitServer.h"

#include <memory>

namespace
{
using namespace EngineTest;

const std::string refusing = "Cannot reach the VRX unit service (too many clients).";

TEST (UnitService, ARefusingServiceIsNamedAndAskedAgainUntilItAnswers)
{
    // Every place the daemon has is taken before the engine first asks.
    std::vector<std::unique_ptr<WireClient>> others;
    EngineRig rig ({ Unit ("a008", 0xA008, 1, 0x01000007) }, [&others] (SimulatorHarness& daemon) {
        for (size_t i = 0; i < UnitServer::maxClients; ++i)
        {
            others.push_back (std::make_unique<WireClient>());
            UnitWire::Message reply;
            ASSERT_EQ (others.back()->Connect (daemon.SocketPath()), "");
            // Answered, so the daemon has taken it in.
            ASSERT_EQ (others.back()->Call (UnitWire::ListServices { "VRX_Driver" }, reply, 5000), "");
        }
    });

    EXPECT_EQ (ShownBy (rig.View()), (Shown { refusing, true, "", false, "", false, false, false }));
    for (int i = 0; i < 15; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().device.text, refusing) << "still refused: still named";

    // The service makes room; within a second of the engine's clock the units
    // are listed. The daemon takes in the closed places on its own thread, in
    // real time: a client of the test's own is answered once it has, and only
    // then does the engine's clock move on.
    others.clear();
    ASSERT_TRUE (EngineRig::DeliverUntil ([&rig] {
        WireClient probe;
        UnitWire::Message reply;
        return probe.Connect (rig.daemon.SocketPath(), 100) == ""
               && probe.Call (UnitWire::ListServices { "VRX_Driver" }, reply, 100) == ""
               && std::holds_alternative<UnitWire::ServiceList> (reply.body);
    })) << "the daemon never made room";
    EXPECT_TRUE (rig.TickUntil ([&rig] { return rig.View().device.text == "1 unit needs updating."; }, 11))
        << rig.View().device.text;
    EXPECT_TRUE (rig.View().buttonEnabled);
}

TEST (UnitService, AServiceThatHasGoneIsNamedForAsLongAsItIsGone)
{
    EngineRig rig ({});
    ASSERT_EQ (rig.View().device.text, "No VRX units found.");

    rig.daemon.Stop();
    rig.engine->Client().ScanUnits();
    const std::string gone = "Cannot reach the VRX unit service (not running).";
    EXPECT_EQ (ShownBy (rig.View()), (Shown { gone, true, "", false, "", false, false, false }));
    for (int i = 0; i < 25; ++i)
        rig.Tick();
    EXPECT_EQ (rig.View().device.text, gone);
}
}
