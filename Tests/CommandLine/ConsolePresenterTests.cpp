// The command line's progress on a terminal: one bar, redrawn in place while
// a unit is programmed, that ends whole when the unit goes on to finalise.

#include "CommandLine/ConsolePresenter.h"

#include <gtest/gtest.h>

#include <sstream>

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
    const auto whole = shown.find ("[##############################] 100%  2228224 bytes");
    ASSERT_NE (whole, std::string::npos) << shown;
    EXPECT_LT (whole, shown.find ("VRX-A008-0001: finalising\n")) << shown;
    EXPECT_NE (shown.find (" 99%"), std::string::npos) << "the bar before: " << shown;
}
}
