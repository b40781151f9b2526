/*
 * Turns a run plan into a forecast: what each unit would get, and the exit status that would
 * follow. Plan asks the engine for the plan, finds each planned unit in the client's scan list,
 * and passes those with work to do through CheckNow, whose refusal overrides the plan. Each unit
 * then becomes either a JSON entry or a line of text, while counts and flags gather what the
 * summary, the problem sentences and the status need. TogetherLine words the order of parallel
 * starts from the units still due to be written.
 */
#include "CommandLine/DryRun.h"

#include "Update/ListWords.h"
#include "CommandLine/ExitStatus.h"
#include "CommandLine/UnitFields.h"
#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"
#include "History/HistoryLog.h"
#include "History/UpdateRecords.h"
#include "Update/PreEraseCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace DryRun
{
namespace
{
// The run's last check before the erase, made now, on a unit the run would
// write: what another program is doing to it shows as the run would find it.
// The unit is opened, read and let go; nothing is written.
PreEraseCheck::Result CheckNow (UpdateEngine& engine, const UnitRecord& unit, UnitStanding::Kind kind, bool reinstall)
{
    // Declared here so that whatever Claim stores in it lives until the function returns, after
    // the unit has been released.
    std::unique_ptr<UnitClaim> claim;
    PreEraseCheck::Result result = PreEraseCheck::Claim (engine.Journal(), unit.uid, claim);
    // A refused claim ends the check before ConnectUnit, so there is no connection to release on
    // this path.
    if (result.verdict != PreEraseCheck::Verdict::Go)
        return result;
    Halvo_VRX_UpdateClientLibrary& client = engine.Client();
    PreEraseCheck::Planned planned;
    planned.uid = unit.uid;
    planned.deviceId = unit.deviceId;
    planned.version = unit.firmwareVersion;
    planned.knownAwaiting = kind == UnitStanding::Kind::AwaitingPowerCycle;
    client.ConnectUnit (unit.service);
    result = PreEraseCheck::Judge (client, engine.Journal(), client.unitList, planned, reinstall);
    // The result is held in a local, so the unit is let go whatever the verdict is.
    client.ReleaseUnit();
    return result;
}
}

namespace
{
// Which units go together with --jobs: "Up to 2 at a time: VRX-1 and VRX-2
// start together, then VRX-3 as a place frees." Nothing one at a time.
std::string TogetherLine (const std::vector<std::string>& written, size_t jobs)
{
    if (jobs < 2 || written.size() < 2)
        return {};
    // With jobs 2 and three units this points at the third, so two start together and one follows;
    // with jobs 4 and three units the min stops it at the end and no "then" part is added.
    const auto first = written.begin() + std::ptrdiff_t (std::min (jobs, written.size()));
    std::string line = "Up to " + std::to_string (jobs) + " at a time: " + ListedWithAnd (written.begin(), first) + " start together";
    if (first != written.end())
        line += ", then " + ListedWithAnd (first, written.end()) + (written.end() - first == 1 ? " as a place frees" : " as places free");
    return line + ".";
}
}

int Plan (UpdateEngine& engine, const CommandArguments& arguments, const std::string& only, JsonReport* report,
          std::ostream& out)
{
    const bool reset = engine.Mode() == UpdateMode::FactoryReset;
    const char* const would = reset ? "would reset" : "would update";
    const ImageToInstall given = engine.ImageToGive();
    const std::string& image = given.name;
    const std::string when = JournalTimeText (std::chrono::system_clock::now());

    juce::Array<juce::var> entries;
    std::vector<std::string> written;   // the units the run would write, in its order
    std::string problem;
    int planned = 0, changed = 0;
    bool inUse = false, notDone = false;
    // The plan the run would start from, with what it would do to each unit.
    const RunPlan plan = engine.PlanRun (only, arguments.reinstall);
    const auto& listed = engine.Client().unitList;
    for (const PlannedUnit& plannedUnit : plan.Units())
    {
        // A planned unit that is not in the scan list is skipped before it is counted; if that
        // happens to each of them, planned stays 0 and the status is noUnits.
        const UnitRecord* found = RunPlan::FindListed (plannedUnit, listed);
        if (found == nullptr)
            continue;
        const UnitRecord& unit = *found;
        ++planned;
        const auto standing = engine.Standings().find (unit.uid);
        // A unit with no recorded standing counts as Normal.
        const auto kind = standing != engine.Standings().end() ? standing->second.kind : UnitStanding::Kind::Normal;
        const UnitNeed need = plannedUnit.need;
        // A file refused for the unit says why in a sentence of its own.
        const std::string fileWords = plannedUnit.reason == LeftReason::FileRefused ? plannedUnit.detail : std::string();
        bool changes = plannedUnit.work != PlannedWork::Leave;
        std::string outcome = changes ? would : NeedName (need);
        std::string why = fileWords.empty() ? std::string (ReasonWords (plannedUnit.reason)) : fileWords;
        const std::string who = unit.uid[0] == 0 ? std::string ("A unit") : std::string (unit.uid);
        // The file's own sentence is taken as it stands, no reason gives no sentence, and
        // otherwise the unit is put in front: "VRX-1: " for NoImage, "VRX-1 " for the rest.
        std::string sentence = ! fileWords.empty() ? fileWords
                             : why.empty()        ? std::string()
                                                  : who + (need == UnitNeed::NoImage ? ": " : " ") + why + ".";
        if (need == UnitNeed::SharedUid)
            sentence = PreEraseCheck::SharedUidSentence (unit.uid, PreEraseCheck::UnitsAnsweringTo (listed, unit.uid));
        // The check is made on units the plan would write, so one the plan leaves is not claimed
        // or opened here. Reinstalling counts in the check only when one unit was named or chosen.
        if (changes)
            if (const auto checked = CheckNow (engine, unit, kind, arguments.reinstall && ! only.empty());
                checked.verdict != PreEraseCheck::Verdict::Go)
            {
                // Left as the run would leave it.
                changes = false;
                why = checked.detail;
                sentence = who + " " + why + ".";
                // A unit taken elsewhere leads to status 4. One that awaits its power-cycle sets
                // neither flag, and the other refusals count as not done, which leads to status 1.
                const bool held = checked.verdict == PreEraseCheck::Verdict::TakenElsewhere;
                outcome = held ? NeedName (UnitNeed::InUse)
                        : checked.outcome == UnitOutcome::AwaitingPowerCycle ? NeedName (UnitNeed::AwaitingPowerCycle)
                        : checked.verdict == PreEraseCheck::Verdict::SharedUid ? NeedName (UnitNeed::SharedUid)
                                                                                : OutcomeName (UnitOutcome::NotReached);
                inUse = inUse || held;
                notDone = notDone || (! held && checked.outcome != UnitOutcome::AwaitingPowerCycle);
            }
        // The check above may have cleared changes, so counting and listing have to come after it.
        changed += changes;
        if (changes)
            written.push_back (unit.uid);
        // These two cover units the plan itself leaves; a flag set by the check stays set.
        inUse = inUse || need == UnitNeed::InUse;
        notDone = notDone || need == UnitNeed::NotAnswering || need == UnitNeed::NotAllowed || need == UnitNeed::NoImage
               || need == UnitNeed::SharedUid;
        // Several units can give the same sentence, as two under one UID do, and it is added once.
        if (! sentence.empty() && problem.find (sentence) == std::string::npos)
            problem += (problem.empty() ? "" : " ") + sentence;

        // Without an Ok status the version is not taken as known: the text says "unknown" and the
        // JSON fields are null.
        const bool read = unit.status == ClientStatus::Ok;
        // A TB3 upgrade says the kind it makes the unit: "0xA008 -> 0xA108".
        const std::string becomes = read ? KindChange (unit.deviceId, engine.Mode(), " -> ") : std::string();
        const std::string before = read ? FirmwareVersion::Text (unit.firmwareVersion) : "unknown";
        if (report != nullptr)
        {
            char word[16];
            std::snprintf (word, sizeof word, "0x%08X", unsigned (unit.firmwareVersion));
            // The object is reference-counted: wouldBe takes hold of it below, and the copy in
            // entries shares it.
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("time", juce::String (when));
            entry->setProperty ("source", "command line");
            entry->setProperty ("mode", ModeName (engine.Mode()));
            entry->setProperty ("uid", UnitFields::Uid (unit.uid));
            entry->setProperty ("deviceId", UnitFields::DeviceId (unit.deviceId));
            if (changes && ! becomes.empty())
                entry->setProperty ("deviceIdAfter", UnitFields::DeviceId (DeviceIdAfter (unit.deviceId, engine.Mode())));
            entry->setProperty ("versionBefore", read ? juce::var (juce::String (before)) : juce::var());
            entry->setProperty ("versionBeforeWord", read ? juce::var (juce::String (word)) : juce::var());
            entry->setProperty ("imageInstalled", changes ? juce::var (juce::String (image)) : juce::var());
            entry->setProperty ("outcome", juce::String (outcome));
            entry->setProperty ("error", juce::String (why));
            entry->setProperty ("seconds", juce::var());
            juce::var wouldBe (entry);
            if (changes)
                UnitFields::AddImageGiven (wouldBe, given);
            entries.add (wouldBe);
        }
        else
            out << unit.uid << ": " << before << (changes ? " -> " + image : std::string())
                << (changes && ! becomes.empty() ? ", " + becomes : std::string()) << ", " << outcome << '\n';
    }

    char summary[120];
    std::snprintf (summary, sizeof summary, "%d of %d unit%s would be %s.", changed, planned, planned == 1 ? "" : "s",
                   reset ? "reset" : "updated");
    if (report != nullptr)
    {
        report->Set ("summary", juce::String (summary));
        report->Set ("problem", juce::String (problem));
        report->Set ("units", entries);
    }
    else
    {
        out << summary << '\n';
        // The max keeps a jobs value of 0 or below from becoming a huge size_t; it turns into 1,
        // which gives no line.
        if (const std::string together = TogetherLine (written, size_t (std::max (1, arguments.jobs))); ! together.empty())
            out << together << '\n';
        if (! problem.empty())
            out << problem << '\n';
    }
    // The order sets what wins: with one unit to update, one in use and one not answering, the
    // status is 1; without the last it is 4, although changed is 1.
    if (planned == 0)
        return CommandRun::noUnits;
    if (notDone)
        return CommandRun::failed;
    if (inUse)
        return CommandRun::unitInUse;
    return changed > 0 ? CommandRun::done : CommandRun::nothingToDo;
}
}
