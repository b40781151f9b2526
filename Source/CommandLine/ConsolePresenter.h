#pragma once

// The command line's view of the update engine, shown the unit worker's
// snapshots one after another on the command line's thread. On a terminal, a
// line per stage of each unit and a progress bar redrawn in place (percent,
// bytes of the total, rate, time left); elsewhere plain lines only, so that
// logs hold no control characters. Units updated side by side get a line
// each: on a terminal the lines of the units at work are redrawn in place
// (unit, stage, percentage); elsewhere one line per unit and stage.
// Everything goes to `out` (standard error when the result is JSON on
// standard output).

#include "Update/UpdatePresenter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>

class ConsolePresenter final : public UpdatePresenter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` tells the time for the rate and the time left (tests drive it).
    ConsolePresenter (std::ostream& out, bool terminal, Clock clock = &std::chrono::steady_clock::now);

    void Show (const UpdateView& view) override;
    void RunEnded (const RunPlan& plan) override;

    bool HasEnded() const { return ended; }

private:
    void EndBar();
    void DrawBar (double progress, uint64_t bytesSent);
    void ShowSideBySide (const UpdateView& view);

    std::ostream& out;
    const bool terminal;
    const Clock clock;
    std::string lastStatus;
    bool barShown = false;
    bool ended = false;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point programmingStarted;
    std::chrono::steady_clock::time_point lastDrawn;
    // Side by side, from the first view with several units at work to the run's end.
    bool sideBySide = false;
    std::map<std::string, std::string> stageOf;   // each unit's stage as last said (piped)
    int unitLinesDrawn = 0;                       // the terminal's lines redrawn in place
};
