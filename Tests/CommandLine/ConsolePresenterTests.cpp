// The command line's progress on a terminal: one bar, redrawn in place while
// a unit is programmed, that ends whole when the unit goes on to finalise.

#include "CommandLine/ConsolePresenter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{
UpdateView Programming (double progress, uint64_t bytes)
{
    UpdateView view;
    view.unit = "VRX-A008-0001";
    view.status = { "Programming...", true };
    view.progressVisible = true;
    view.progress = progress;
    view.bytesSent = bytes;
    return view;
}

TEST (ConsolePresenter, TheBarEndsAtAHundredPercentWhenTheUnitFinalises)
{
    std::ostringstream out;
    ConsolePresenter console (out, true);
    console.Show (Programming (0.0, 0));
    console.Show (Programming (0.995, 2217984));
    UpdateView finalising = Programming (1.0, 2228224);
    finalising.status = { "Finalizing...", true };
    finalising.progressVisible = false;
    console.Show (finalising);

    const std::string shown = out.str();
    const auto whole = shown.find ("[##############################] 100%  2176 KiB, ");
    ASSERT_NE (whole, std::string::npos) << shown;
    EXPECT_LT (whole, shown.find ("VRX-A008-0001: finalizing\n")) << shown;
    EXPECT_NE (shown.find (" 99%"), std::string::npos) << "the bar before: " << shown;
}

// The bar says how much of the whole is sent and how long the rest takes,
// from the time the unit has taken so far.
TEST (ConsolePresenter, TheBarSaysTheTotalAndTheTimeLeft)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now {};
    std::ostringstream out;
    ConsolePresenter console (out, true, [&now] { return now; });
    console.Show (Programming (0.0, 0));
    now += 2s;
    console.Show (Programming (0.5, 1024 * 1024));
    EXPECT_NE (out.str().find ("  50%  1024 of about 2048 KiB, 512 KiB/s, 2 s left "), std::string::npos) << out.str();
}

// Units side by side: piped, one line per unit and stage, in the order they
// came; on a terminal, one line per unit at work, redrawn in place. One unit
// at a time keeps its own lines (the tests above).
TEST (ConsolePresenter, UnitsSideBySideGetALineEach)
{
    const auto atWork = [] (std::vector<UnitAtWork> units) {
        UpdateView view;
        view.unit = units.front().uid;
        view.status = { "Programming...", true };
        view.unitsAtWork = std::move (units);
        return view;
    };
    const std::vector<UpdateView> views {
        atWork ({ { "VRX-1", "Erasing", 0.0 }, { "VRX-2", "Erasing", 0.0 } }),
        atWork ({ { "VRX-1", "Programming", 0.1 }, { "VRX-2", "Erasing", 0.0 } }),
        atWork ({ { "VRX-1", "Programming", 0.5 }, { "VRX-2", "Programming", 0.2 } }),
        atWork ({ { "VRX-2", "Finalizing", 1.0 }, { "VRX-3", "Erasing", 0.0 } }),
    };

    std::ostringstream piped;
    ConsolePresenter plain (piped, false);
    for (const UpdateView& view : views)
        plain.Show (view);
    EXPECT_EQ (piped.str(), "VRX-1: erasing\nVRX-2: erasing\nVRX-1: programming\nVRX-2: programming\n"
                            "VRX-2: finalizing\nVRX-3: erasing\n");

    using namespace std::chrono_literals;
    auto now = std::chrono::steady_clock::time_point {};
    std::ostringstream drawn;
    ConsolePresenter terminal (drawn, true, [&] { return now; });
    for (const UpdateView& view : views)
    {
        now += 200ms;
        terminal.Show (view);
    }
    const std::string shown = drawn.str();
    EXPECT_NE (shown.find ("VRX-1                Programming   50 %\n"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("\x1b[2A"), std::string::npos) << "redrawn in place: " << shown;
    EXPECT_EQ (shown.find ("VRX-1: "), std::string::npos) << "no single unit's lines: " << shown;
}
}
