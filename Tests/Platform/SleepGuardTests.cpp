// The sleep guard against a private D-Bus bus: what it asks logind for (to
// hold off a shutdown as well as sleep), that the inhibitor lasts exactly as
// long as the guard, and that without an inhibitor it says so in one line and
// goes on.

#include "Platform/SleepGuard.h"

#include "Support/CapturedStderr.h"
#include "Support/PrivateBus.h"
#include "Support/StandInLogind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace
{
TEST (SleepGuard, BlocksShutdownSleepAndIdleThroughLogindForAsLongAsItLives)
{
    PrivateBus bus;
    StandInLogind logind (bus.Address());
    ScopedSystemBus system (bus.Address());

    auto guard = std::make_unique<SleepGuard>();
    EXPECT_TRUE (guard->IsHeld());
    const auto requests = logind.Requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].what, "shutdown:sleep:idle");
    EXPECT_EQ (requests[0].who, "VRX Updater");
    EXPECT_EQ (requests[0].why, "Updating VRX unit firmware");
    EXPECT_EQ (requests[0].mode, "block");
    EXPECT_FALSE (requests[0].released);

    guard.reset();
    EXPECT_EQ (logind.Held(), 0u);
}

// Every way of getting no inhibitor: the guard holds nothing, the caller
// goes on, and standard error has exactly one line about it.
TEST (SleepGuard, WithoutAnInhibitorItHoldsNothingAndSaysSoInOneLine)
{
    enum class Bus
    {
        None,                 // no bus answers at the address
        WithoutLogind,        // a bus on which nobody owns org.freedesktop.login1
        WithRefusingLogind    // logind answers with an access-denied error
    };
    const struct
    {
        const char* name;
        Bus bus;
    } cases[] = { { "NoBus", Bus::None }, { "NoLogind", Bus::WithoutLogind }, { "LogindRefuses", Bus::WithRefusingLogind } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::optional<PrivateBus> bus;
        std::optional<StandInLogind> logind;
        if (c.bus != Bus::None)
            bus.emplace();
        if (c.bus == Bus::WithRefusingLogind)
            logind.emplace (bus->Address(), StandInLogind::Answer::Refuse);
        ScopedSystemBus system (bus ? bus->Address() : ScopedSystemBus::Nowhere());

        CapturedStderr captured;
        const SleepGuard guard;
        const std::string text = captured.Text();

        EXPECT_FALSE (guard.IsHeld());
        EXPECT_EQ (text.find ("VRXUpdater: the machine may sleep during updates"), 0u) << text;
        EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ (text.back(), '\n');
    }
}
}
