#pragma once

// The command line's view of the update engine. On a terminal, a line per
// stage of each unit and a progress bar redrawn in place (percent, bytes,
// rate); elsewhere plain lines only, so that logs hold no control
// characters. Everything goes to `out` (standard error when the result is
// JSON on standard output).

#include "Update/UpdatePresenter.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

class ConsolePresenter final : public UpdatePresenter
{
public:
    ConsolePresenter (std::ostream& out, bool terminal);

    void Show (const UpdateView& view) override;
    void RunEnded (const RunPlan& plan) override;

    bool HasEnded() const { return ended; }

private:
    void EndBar();
    void DrawBar (int percent, uint64_t bytesSent);

    std::ostream& out;
    const bool terminal;
    std::string lastStatus;
    bool barShown = false;
    bool ended = false;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point programmingStarted;
    std::chrono::steady_clock::time_point lastDrawn;
};
