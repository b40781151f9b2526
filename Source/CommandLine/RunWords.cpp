/*
 * Reads a run plan and turns the outcomes of its units into a status, a summary and problem
 * sentences. StatusOf, Summary and Problem each go through the same plan and change nothing in it,
 * so they can be called in any order. The remaining functions are plain text work: CommandAgain
 * builds a command line that a shell can read back, and ForTerminal puts such commands in place of
 * the window's button words.
 */
#include "CommandLine/RunWords.h"

#include "CommandLine/ExitStatus.h"
#include "Update/PreEraseCheck.h"

namespace RunWords
{
namespace
{
int SharingUid (const RunPlan& plan, const std::string& uid)
{
    int units = 0;
    for (const PlannedUnit& unit : plan.Units())
        units += unit.uid == uid && unit.reason == LeftReason::SharedUid;
    return units;
}
}

int StatusOf (const RunPlan& plan)
{
    if (plan.Size() == 0)
        return CommandRun::noUnits;
    bool inUse = false, notDone = false, didWork = false;
    for (const PlannedUnit& unit : plan.Units())
    {
        switch (unit.outcome)
        {
            // One failure settles the status, so the units after it need no look.
            case UnitOutcome::Failed: return CommandRun::failed;
            // The conditional picks one of the two flags, and the assignment sets that flag.
            case UnitOutcome::NotReached:
                // Another program updating it holds it as another application would.
                (unit.reason == LeftReason::InUse || unit.reason == LeftReason::TakenElsewhere ? inUse : notDone) = true;
                break;
            case UnitOutcome::NoImage: notDone = true; break;
            case UnitOutcome::Updated:
            case UnitOutcome::Reset: didWork = true; break;
            case UnitOutcome::UpToDate:
            case UnitOutcome::AwaitingPowerCycle:
            case UnitOutcome::Pending: break;
        }
    }
    // notDone is tested first: a unit with no image and another in use give 1, not 4.
    if (notDone)
        return CommandRun::failed;
    if (inUse)
        return CommandRun::unitInUse;
    return didWork ? CommandRun::done : CommandRun::nothingToDo;
}

std::string Summary (const UpdateView& view, const RunPlan& plan)
{
    // A failure ends the run and stays on the status line; the device line
    // then names the unit, which says nothing on its own.
    if (plan.Count (UnitOutcome::Failed) > 0)
        return WithoutLineEnd (view.status.text);
    // The status line is used if it is visible and no unit was updated or reset; in the other
    // cases the device line speaks.
    const bool didWork = plan.Count (UnitOutcome::Updated) + plan.Count (UnitOutcome::Reset) > 0;
    return WithoutLineEnd (view.status.visible && ! didWork ? view.status.text : view.device.text);
}

std::string Problem (const RunPlan& plan)
{
    std::string words;
    for (const PlannedUnit& unit : plan.Units())
    {
        // A unit that never gave its UID is still one sentence of its own.
        const std::string who = unit.uid.empty() ? std::string ("A unit") : unit.uid;
        std::string sentence;
        switch (unit.outcome)
        {
            case UnitOutcome::Failed: sentence = who + " failed: " + unit.detail + "."; break;
            case UnitOutcome::NotReached:
                // Two units under one UID are one sentence, said once.
                if (unit.reason == LeftReason::SharedUid)
                {
                    // The count covers units with this UID that were left for sharing it, and the
                    // search in the words so far drops the second unit's copy.
                    const std::string shared = PreEraseCheck::SharedUidSentence (unit.uid, SharingUid (plan, unit.uid));
                    sentence = words.find (shared) == std::string::npos ? shared : std::string();
                }
                else
                    sentence = who + " " + unit.detail + ".";
                break;
            case UnitOutcome::NoImage:
                sentence = plan.mode == UpdateMode::File ? who + " was left: " + unit.detail
                                                         : "No firmware in this program fits " + (unit.uid.empty() ? "a unit" : unit.uid) + ".";
                break;
            case UnitOutcome::Pending:
            case UnitOutcome::Updated:
            case UnitOutcome::Reset:
            case UnitOutcome::AwaitingPowerCycle:
                // Left because another program updated it after the plan was made.
                if (! unit.detail.empty())
                    sentence = who + " " + unit.detail + ".";
                break;
            case UnitOutcome::UpToDate: break;
        }
        if (! sentence.empty())
            words += (words.empty() ? "" : " ") + sentence;
    }
    return words;
}

std::string WithoutLineEnd (std::string text)
{
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string AsGiven (const std::string& text, const std::string& name, const std::string& path)
{
    // rfind from position 0 tests the start alone. With name "fw.bin" and path "/tmp/fw.bin",
    // "fw.bin: too short" becomes "/tmp/fw.bin: too short".
    const std::string prefix = name + ": ";
    if (name.empty() || text.rfind (prefix, 0) != 0)
        return text;
    return path + ": " + text.substr (prefix.size());
}

namespace
{
// A word a shell takes as it is, else the word in single quotes.
std::string ShellWord (const std::string& word)
{
    // An empty word is not plain: it comes out as '' and so remains an argument.
    const bool plain = ! word.empty() && word.find_first_not_of ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./=:+-")
                                         == std::string::npos;
    if (plain)
        return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (const char c : word)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

void ReplaceAll (std::string& text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // words is not replaced again. The searched text must not be empty, or the loop would not end.
    for (size_t at = text.find (what); at != std::string::npos; at = text.find (what, at + with.size()))
        text.replace (at, what.size(), with);
}
}

std::string CommandAgain (const std::string& command, const std::string& unit, const std::string& file)
{
    std::string again = "VRXUpdater " + command;
    if (! file.empty())
        again += " --file " + ShellWord (file);
    if (! unit.empty())
        again += " --unit " + ShellWord (unit);
    return again;
}

std::string ForTerminal (const std::string& advice, const std::string& again, const std::string& unit)
{
    std::string words = advice;
    // This longer phrase goes first, since the last replacement would otherwise match its
    // beginning and leave nothing for this one to find.
    ReplaceAll (words, "press UPDATE to install", "run `" + CommandAgain ("update", unit, {}) + "` to install");
    ReplaceAll (words, "Press UPDATE", "Run `" + again + "`");
    ReplaceAll (words, "press UPDATE", "run `" + again + "`");
    return words;
}
}
