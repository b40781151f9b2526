#include "CommandLine/ConsolePresenter.h"

#include "Update/ScanSummary.h"

#include <cctype>
#include <cstdio>
#include <utility>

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
        return "finalizing";
    return nullptr;
}
}

ConsolePresenter::ConsolePresenter (std::ostream& stream, bool isTerminal, Clock givenClock)
    : out (stream), terminal (isTerminal), clock (std::move (givenClock))
{
}

void ConsolePresenter::Show (const UpdateView& view)
{
    if (ended)
        return;
    if (sideBySide || ! view.unitsAtWork.empty())
    {
        ShowSideBySide (view);
        return;
    }
    const std::string status = view.status.visible ? view.status.text : std::string();
    if (status != lastStatus)
    {
        lastStatus = status;
        if (const char* stage = StageOf (status))
        {
            // The last block went with the tick that began the finalise: the
            // bar is drawn once more, whole, before its line ends.
            if (barShown && status == "Finalizing...")
                DrawBar (1.0, view.bytesSent);
            EndBar();
            out << view.unit << ": " << stage << '\n' << std::flush;
            if (status == "Programming...")
            {
                programmingStarted = clock();
                lastPercent = -1;
            }
        }
    }
    if (! terminal || ! view.progressVisible || status != "Programming...")
        return;

    // Redrawn at most ten times a second, or when the percent changes.
    const int percent = int (view.progress * 100.0);
    if (percent == lastPercent && clock() - lastDrawn < std::chrono::milliseconds (100))
        return;
    DrawBar (view.progress, view.bytesSent);
}

void ConsolePresenter::DrawBar (double progress, uint64_t bytesSent)
{
    const auto now = clock();
    const int percent = int (progress * 100.0);
    lastPercent = percent;
    lastDrawn = now;
    const double seconds = std::chrono::duration<double> (now - programmingStarted).count();
    const double rate = seconds > 0.0 ? double (bytesSent) / seconds / 1024.0 : 0.0;
    char bar[31];
    const int filled = percent * 30 / 100;
    for (int i = 0; i < 30; ++i)
        bar[i] = i < filled ? '#' : '-';
    bar[30] = '\0';

    // The image's records are of about one size, so its share of records
    // done tells the total (said to be "about" until the end) and the time left.
    const double kib = double (bytesSent) / 1024.0;
    char amount[64];
    if (progress >= 1.0 || progress <= 0.0)
        std::snprintf (amount, sizeof amount, "%.0f KiB", kib);
    else
        std::snprintf (amount, sizeof amount, "%.0f of about %.0f KiB", kib, kib / progress);
    char left[32] = "";
    if (progress >= 0.02 && progress < 1.0 && seconds > 0.0)
        std::snprintf (left, sizeof left, ", %.0f s left", seconds * (1.0 - progress) / progress);
    char line[200];
    std::snprintf (line, sizeof line, "\r  [%s] %3d%%  %s, %.0f KiB/s%s   ", bar, percent, amount, rate, left);
    out << line << std::flush;
    barShown = true;
}

void ConsolePresenter::ShowSideBySide (const UpdateView& view)
{
    sideBySide = true;
    // Between two units nothing is at work for a moment: nothing to say.
    if (view.unitsAtWork.empty())
        return;
    if (! terminal)
    {
        for (const UnitAtWork& unit : view.unitsAtWork)
        {
            std::string stage = unit.stage;
            for (char& c : stage)
                c = char (std::tolower (static_cast<unsigned char> (c)));
            if (std::exchange (stageOf[unit.uid], stage) != stage)
                out << unit.uid << ": " << stage << '\n' << std::flush;
        }
        return;
    }

    // Redrawn at most ten times a second, or when a unit's stage changes.
    std::string stages;
    for (const UnitAtWork& unit : view.unitsAtWork)
        stages += unit.uid + unit.stage + ";";
    const auto now = clock();
    if (stages == lastStatus && now - lastDrawn < std::chrono::milliseconds (100))
        return;
    lastStatus = stages;
    lastDrawn = now;
    // Back to the first line of the units drawn before, each line cleared.
    if (unitLinesDrawn > 0)
        out << "\x1b[" << unitLinesDrawn << 'A';
    int lines = 0;
    for (const UnitAtWork& unit : view.unitsAtWork)
    {
        char line[160];
        std::snprintf (line, sizeof line, "\r\x1b[K  %-20s %-12s %3d %%\n", unit.uid.c_str(), unit.stage.c_str(),
                       int (unit.progress * 100.0));
        out << line;
        ++lines;
    }
    // Fewer units than before: the lines left over are cleared.
    for (int extra = lines; extra < unitLinesDrawn; ++extra)
        out << "\r\x1b[K\n";
    if (unitLinesDrawn > lines)
        out << "\x1b[" << (unitLinesDrawn - lines) << 'A';
    unitLinesDrawn = lines;
    out << std::flush;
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
        // A TB3 upgrade says the kind it made the unit.
        if (const std::string becomes = KindChange (unit.deviceId, plan.mode, " -> ");
            unit.outcome == UnitOutcome::Updated && ! becomes.empty())
            out << ", " << becomes;
        if (! unit.detail.empty())
            out << " (" << unit.detail << ")";
        if (unit.outcome != UnitOutcome::Pending)
            out << ", " << took;
        out << '\n';
    }
    out << std::flush;
}
