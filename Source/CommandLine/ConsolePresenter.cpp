#include "CommandLine/ConsolePresenter.h"

#include <cstdio>

namespace
{
// What the engine's status line says, as a stage of one unit.
const char* StageOf (const std::string& status)
{
    if (status == "Initializing...")
        return "erasing";
    if (status == "Restoring...")
        return "restoring factory default";
    if (status == "Programming...")
        return "programming";
    if (status == "Finalizing...")
        return "finalising";
    return nullptr;
}
}

ConsolePresenter::ConsolePresenter (std::ostream& stream, bool isTerminal) : out (stream), terminal (isTerminal)
{
}

void ConsolePresenter::Show (const UpdateView& view)
{
    if (ended)
        return;
    const std::string status = view.status.visible ? view.status.text : std::string();
    if (status != lastStatus)
    {
        lastStatus = status;
        if (const char* stage = StageOf (status))
        {
            // The last block went with the tick that began the finalise: the
            // bar is drawn once more, whole, before its line ends.
            if (barShown && status == "Finalizing...")
                DrawBar (100, view.bytesSent);
            EndBar();
            out << view.unit << ": " << stage << '\n' << std::flush;
            if (status == "Programming...")
            {
                programmingStarted = std::chrono::steady_clock::now();
                lastPercent = -1;
            }
        }
    }
    if (! terminal || ! view.progressVisible || status != "Programming...")
        return;

    // Redrawn at most ten times a second, or when the percent changes.
    const auto now = std::chrono::steady_clock::now();
    const int percent = int (view.progress * 100.0);
    if (percent == lastPercent && now - lastDrawn < std::chrono::milliseconds (100))
        return;
    DrawBar (percent, view.bytesSent);
}

void ConsolePresenter::DrawBar (int percent, uint64_t bytesSent)
{
    const auto now = std::chrono::steady_clock::now();
    lastPercent = percent;
    lastDrawn = now;
    const double seconds = std::chrono::duration<double> (now - programmingStarted).count();
    const double rate = seconds > 0.0 ? double (bytesSent) / seconds / 1024.0 : 0.0;
    char bar[31];
    const int filled = percent * 30 / 100;
    for (int i = 0; i < 30; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[30] = '\0';
    char line[160];
    std::snprintf (line, sizeof line, "\r  [%s] %3d%%  %llu bytes  %.0f KiB/s ", bar, percent,
                   (unsigned long long) bytesSent, rate);
    out << line << std::flush;
    barShown = true;
}

void ConsolePresenter::EndBar()
{
    if (barShown)
        out << '\n';
    barShown = false;
}

void ConsolePresenter::RunEnded (const RunPlan& plan)
{
    EndBar();
    ended = true;
    for (const PlannedUnit& unit : plan.Units())
    {
        char took[32];
        std::snprintf (took, sizeof took, "%.1f s", std::chrono::duration<double> (unit.took).count());
        out << unit.uid << ": " << OutcomeName (unit.outcome);
        if (! unit.detail.empty())
            out << " (" << unit.detail << ")";
        if (unit.outcome != UnitOutcome::Pending)
            out << ", " << took;
        out << '\n';
    }
    out << std::flush;
}
