/*
 * Turns the worker's ending record into one line saying how the run stood when the program ended.
 * The checks go from the most to the least urgent: units that stopped answering, no run under way,
 * a run between two units, and last a unit at work. The last two also carry the panel's message
 * and the units not started; the first two return without them.
 */
#include "Update/EndingWords.h"

#include "Update/ListWords.h"
#include "Firmware/FirmwareVersion.h"

#include <algorithm>
#include <chrono>

namespace
{
std::string OneLine (std::string text)
{
    // Panel texts may hold line breaks, which would split the single line. Trailing spaces go too,
    // so a text made only of breaks becomes empty and counts as no message.
    std::replace (text.begin(), text.end(), '\n', ' ');
    while (! text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// What a unit finished in a run of this mode now holds.
std::string Installed (const UnitWorker::Ending& ending)
{
    switch (ending.mode)
    {
        case UpdateMode::FactoryReset: return "factory default";
        case UpdateMode::File: return ending.fileName;
        case UpdateMode::Standard:
        case UpdateMode::Tb3Upgrade: break;
    }
    return FirmwareVersion::carriedText;
}

// " VRX-A008-0002 was not started."; empty when the run reached every unit.
std::string NotStarted (const UnitWorker::Ending& ending)
{
    std::vector<std::string> left;
    // Pending is the outcome of a unit the run has not reached; a unit with any other outcome is
    // left out.
    for (const auto& [uid, outcome] : ending.units)
        if (outcome == UnitOutcome::Pending)
            left.push_back (uid);
    if (left.empty())
        return {};
    return " " + ListedWithAnd (left) + (left.size() == 1 ? " was not started." : " were not started.");
}
}

namespace EndingWords
{
std::string Line (const std::string& cause, const UnitWorker::Ending& ending)
{
    std::string line = "VRXUpdater: " + cause;
    const auto bound = std::to_string (std::chrono::seconds (UnitWorker::stuckBound).count());
    // Tested first because the program did not wait here: the outcomes and panel texts used
    // further down are not relied on.
    if (ending.stuck)
    {
        if (ending.unitAtWork.empty())
            return line + ", and the units did not answer for " + bound
                   + " s: the program ended without waiting for them. No unit was being written.";
        return line + ", and " + ending.unitAtWork + " did not answer for " + bound
               + " s: the program ended without waiting for it. Its update is recorded as interrupted: power-cycle "
                 "the unit, then update it again.";
    }
    if (! ending.runUnderWay)
        return line + "; no update was under way.";

    const std::string message = OneLine (ending.view.message.text);
    const std::string advice = message.empty() ? std::string() : " " + message;
    if (ending.unitAtWork.empty())
        return line + " between two units of an update; no unit was being written." + advice + NotStarted (ending);

    // Stays Pending when the unit at work is not in the list; the line then falls back on the
    // panel's status text.
    UnitOutcome outcome = UnitOutcome::Pending;
    for (const auto& [uid, unitOutcome] : ending.units)
        if (uid == ending.unitAtWork)
            outcome = unitOutcome;
    line += " while " + ending.unitAtWork + (ending.mode == UpdateMode::FactoryReset ? " was being reset: " : " was being updated: ");
    // Only these two outcomes mean the unit was finished, so only they may claim what it now
    // holds.
    if (outcome == UnitOutcome::Updated || outcome == UnitOutcome::Reset)
        line += "it was finished first and now holds " + Installed (ending) + ".";
    else
        line += OneLine (ending.view.status.text);
    return line + advice + NotStarted (ending);
}
}
