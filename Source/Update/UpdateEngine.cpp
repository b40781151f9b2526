// The engine's life, the client's events, the summary between runs and the
// menu's commands. The run itself is in UpdateEngineSteps.cpp.

#include "Update/UpdateEngine.h"

#include "Firmware/Package/TrustedKeys.h"

#include "Firmware/FirmwareVersion.h"
#include "Update/PowerCycleWords.h"
#include "Update/ScanSummary.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

UpdateEngine::UpdateEngine (std::unique_ptr<Halvo_VRX_UpdateClientLibrary> newClient, UpdatePresenter& newPresenter, Clock clock)
    : client (std::move (newClient)),
      presenter (newPresenter),
      now (clock ? std::move (clock) : Clock ([] { return std::chrono::steady_clock::now(); }))
{
    view.info = { InstalledVersionText(), true };
    view.version = { {}, true };
}

UpdateEngine::~UpdateEngine()
{
    // Letting a connected unit go sends Disconnected: the presenter may be
    // half gone by now and hears nothing more.
    destroying = true;
    // The units side by side are let go before the client they came from.
    jobs.clear();
    client.reset();
}

std::string UpdateEngine::InstalledVersionText()
{
    char text[50];
    std::snprintf (text, sizeof text, "Installs FW version %s", FirmwareVersion::carriedText);
    return text;
}

void UpdateEngine::Initialize()
{
    // Initialize reports its scan. When it fails before scanning, the empty
    // list is summarised all the same, so that UPDATE is never offered for
    // units nobody has looked for.
    if (client->Initialize (this, OnClientEvent) != ClientStatus::Ok)
        ShowScanSummary();
    Publish();
}

void UpdateEngine::OnClientEvent (void* context, int event, int)
{
    auto* engine = static_cast<UpdateEngine*> (context);
    if (engine == nullptr || engine->destroying)
        return;

    if (event == static_cast<int> (ClientEvent::Disconnected))
    {
        // The unit's transfer buffer and the image loaded for it are gone with it.
        engine->bufferReady = false;
        engine->view.message = {};
        engine->embeddedImage.reset();
        engine->embeddedText = nullptr;
        engine->Publish();
    }
    else if (event == static_cast<int> (ClientEvent::ScanFinished))
    {
        engine->ScanFinished();
    }
}

// What each unit of a fresh scan stands for, from what it says of itself,
// what this session did to it and the journal; a unit that awaited its
// power-cycle and now runs again is checked and recorded.
void UpdateEngine::ScanFinished()
{
    UnitStandings fresh;
    std::map<std::string, std::chrono::steady_clock::time_point> unanswered;
    for (const UnitRecord& unit : client->unitList)
    {
        if (unit.status == ClientStatus::Waiting || unit.status == ClientStatus::NotConnected)
        {
            const auto since = unansweredSince.find (unit.uid);
            unanswered[unit.uid] = since != unansweredSince.end() ? since->second : now();
        }
        // The unit a run works on keeps what the run knows of it.
        if (const auto known = standings.find (unit.uid); InRun() && known != standings.end())
        {
            fresh[unit.uid] = known->second;
            continue;
        }
        if (const UnitStanding standing = JudgeStanding (unit); standing.kind != UnitStanding::Kind::Normal)
            fresh[unit.uid] = standing;
    }
    standings = std::move (fresh);
    unansweredSince = std::move (unanswered);
    scannedSinceRun = scannedSinceRun || ! InRun();
    ShowScanSummary();
}

bool UpdateEngine::Overdue (std::chrono::steady_clock::time_point unansweredFrom) const
{
    return now() - unansweredFrom >= answerBound;
}

bool UpdateEngine::AnswerOverdue (const std::string& uid) const
{
    return judgedOverdue.count (uid) > 0 && unansweredSince.count (uid) > 0;
}

std::set<std::string> UpdateEngine::OverdueUnits() const
{
    std::set<std::string> overdue;
    for (const auto& [uid, since] : unansweredSince)
        if (Overdue (since))
            overdue.insert (uid);
    return overdue;
}

void UpdateEngine::AskUnansweredAgain()
{
    if (unansweredSince.empty())
        return;
    answerRetryPending = true;
    answerRetryDue = now() + answerRetryInterval;
}

bool UpdateEngine::AwaitsAnswers() const
{
    return std::any_of (unansweredSince.begin(), unansweredSince.end(),
                        [this] (const auto& unanswered) { return judgedOverdue.count (unanswered.first) == 0; });
}

namespace
{
// "16 Dec at 14:03", in the local time zone.
std::string LocalDayAndTime (std::chrono::system_clock::time_point moment)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t (moment);
    std::tm parts {};
    ::localtime_r (&seconds, &parts);
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char text[40];
    std::snprintf (text, sizeof text, "%d %s at %02d:%02d", parts.tm_mday, months[parts.tm_mon % 12], parts.tm_hour,
                   parts.tm_min);
    return text;
}
}

UnitStanding UpdateEngine::JudgeStanding (const UnitRecord& unit)
{
    using Kind = UnitStanding::Kind;
    if (unit.status != ClientStatus::Ok)
        return {};
    if (withoutFirmware.count (unit.uid) != 0)
        return { Kind::WithoutFirmware, {} };
    const JournalStanding journalled = journal != nullptr ? journal->StandingOf (unit.uid) : JournalStanding {};
    const bool awaited = journalled.kind == JournalStanding::Kind::AwaitingPowerCycle;
    const bool interrupted = journalled.kind == JournalStanding::Kind::Interrupted;
    switch (unit.pendingRestart)
    {
        case PendingRestart::NewImage:
            // The unit's own word: whoever finalised it, on this machine or another.
            return { Kind::AwaitingPowerCycle, {} };
        case PendingRestart::Erased:
            if (awaited && journalled.reset)
                return { Kind::AwaitingPowerCycle, {} };
            break;
        case PendingRestart::Unknown:
            // Without the unit's word the journal stands.
            if (awaited)
                return { Kind::AwaitingPowerCycle, {} };
            break;
        case PendingRestart::Nothing:
            if (awaited)
            {
                // Restarted since: it runs what it will run. A file's version
                // is known only now, so where it came from is said with it.
                const bool took = journalled.expectedVersion == 0 || unit.firmwareVersion == journalled.expectedVersion;
                journal->Checked (unit.uid, took, unit.firmwareVersion);
                const std::string seen = FirmwareVersion::Text (unit.firmwareVersion);
                const std::string from = journalled.file ? " from " + journalled.installed : std::string();
                const std::string words = took ? std::string (unit.uid) + " now runs " + seen + from + "."
                                               : std::string (unit.uid) + " did not take " + journalled.installed
                                                     + ": it runs " + seen + ".";
                checkedWords += (checkedWords.empty() ? "" : " ") + words;
                return {};
            }
            break;
    }
    if (interrupted)
        return { Kind::Interrupted, LocalDayAndTime (journalled.time) };
    return {};
}

void UpdateEngine::ShowScanSummary()
{
    // A scan during a run (a unit plugged, pulled or held elsewhere) leaves
    // the run's lines, spinner and button as the run set them: the window
    // keeps saying what is being done to the unit at work.
    if (engineState != EngineState::Idle)
        return;

    view.status.visible = false;
    view.busy = false;
    view.message = {};

    // What the units seen after their power-cycle run now stays, as the
    // last run's words do, until the user starts something new; units seen
    // later join those seen before (power-cycled one after another).
    if (! checkedWords.empty())
    {
        std::string words = std::exchange (checkedWords, {});
        if (kept.seenRunningOnly)
            words = kept.other + " " + words;
        kept = {};
        kept.other = std::move (words);
        kept.seenRunningOnly = true;
    }

    judgedOverdue = OverdueUnits();
    const ScanSummary summary = SummaryOfTheList (judgedOverdue);
    view.device = { summary.device, true };
    SetButton (summary.buttonEnabled, summary.buttonVisible);
    if (summary.rescan)
        rescanRequested = true;
    // The unit service may come back at any time, and then it says nothing
    // by itself: it is asked again every second until it answers.
    serviceRetryPending = summary.retryService;
    if (serviceRetryPending)
        serviceRetryDue = now() + serviceRetryInterval;
    // A unit that has not answered is asked again shortly; it joins the
    // summary when it answers.
    answerRetryPending = summary.awaitAnswers;
    if (answerRetryPending)
        answerRetryDue = now() + answerRetryInterval;

    // What the last run left to say stays, its advice too, before what the
    // list adds of its own (units awaiting their power-cycle): a unit that
    // arrives or comes free must not take the reasons from view. The panel
    // makes room for both lines beside the button.
    std::string status = KeptStatus (true);
    if (! status.empty())
    {
        // Who is still waited for, or does not answer, is said after them,
        // unless they name that unit already.
        if (! summary.waiting.empty())
            status += " " + summary.waiting;
        bool silentNamed = true;
        for (const std::string& uid : summary.silentUnits)
            silentNamed = silentNamed && status.find (uid) != std::string::npos;
        if (! silentNamed)
            status += " " + summary.silent;
        view.status = { status, true };
    }
    else if (! summary.status.empty())
        view.status = { summary.status, true };
    if (const std::string advice = KeptAdvice(); ! advice.empty())
        view.message = { advice, true };
    Publish();
}

// The one rule of the offer: the units as listed now, in the mode in force,
// beside the words kept from the last run (a summary of one unit then names it).
ScanSummary UpdateEngine::SummaryOfTheList (const std::set<std::string>& overdue) const
{
    UnitListState list { client->unitList, updateMode, HasValidFileImage(), client->scanProblem, &standings, OneUnit(), &overdue };
    list.nameUnits = ! KeptStatus (false).empty();
    return SummariseUnits (list);
}

// As a run ends, by the same rule: when a unit the run did not set out with
// (one plugged in during it) can be updated, the units are scanned again at
// once, and the summary of that scan offers it. What the run found of its
// own units is newer than the list from before it, so the list alone decides
// nothing, and they are scanned again only when one was held (see EndRun).
// Until then the run's own words are in view.
void UpdateEngine::OfferIfAUnitCanBeUpdated()
{
    // The file and factory-reset modes work on the one unit they name.
    if (updateMode != UpdateMode::Standard && updateMode != UpdateMode::Tb3Upgrade)
        return;
    for (const UnitRecord& unit : client->unitList)
    {
        bool planned = false;
        for (const PlannedUnit& inPlan : plan.Units())
            planned = planned || (unit.uid[0] != '\0' && inPlan.uid == unit.uid);
        if (planned)
            continue;
        const UnitNeed need = JudgeUnitOfList (unit, client->unitList, updateMode, StandingKindOf (unit.uid));
        if (need == UnitNeed::Update || need == UnitNeed::Interrupted)
            rescanRequested = true;
    }
}

std::string UpdateEngine::KeptStatus (bool withRunCount) const
{
    std::string line;
    const auto add = [&line] (const std::string& words) {
        if (! words.empty())
            line += (line.empty() ? "" : " ") + words;
    };
    if (withRunCount)
        add (kept.runCount);
    add (kept.failure);
    if (kept.planProblems)
        add (plan.ProblemLine (scannedSinceRun ? &client->unitList : nullptr));
    add (kept.other);
    return line;
}

std::string UpdateEngine::KeptAdvice() const
{
    if (kept.failures.empty() && (kept.advice.empty() || ! scannedSinceRun))
        return kept.advice;
    // The request names the units the run wrote that still await their
    // power-cycle (a scan since the run may have seen some power-cycled).
    const auto request = [this] {
        if (! scannedSinceRun)
            return PowerCycleWords::Request (plan);
        std::set<std::string> awaiting;
        for (const auto& [uid, standing] : standings)
            if (standing.kind == UnitStanding::Kind::AwaitingPowerCycle)
                awaiting.insert (uid);
        return PowerCycleWords::Request (plan, &awaiting);
    };
    if (kept.failures.empty())
        return request();
    // A unit that went away and is listed again has been plugged back in.
    std::string advice;
    for (FailureWords::Failure failure : kept.failures)
    {
        if (failure.unitGone)
            for (const UnitRecord& unit : client->unitList)
                failure.unitBack = failure.unitBack || (failure.uid == unit.uid && unit.status == ClientStatus::Ok);
        if (const std::string words = FailureWords::For (failure).advice; advice.find (words) == std::string::npos)
            advice += (advice.empty() ? "" : " ") + words;
    }
    // Units written before or beside the failure start their new firmware
    // only once power-cycled, as a run without a failure says.
    if (const std::string written = request(); ! written.empty())
        advice += (advice.empty() ? "" : " ") + written;
    return advice;
}

std::chrono::steady_clock::duration UpdateEngine::IdleTickDueIn() const
{
    if (rescanRequested)
        return tickPeriod;
    std::chrono::steady_clock::duration due = longestIdleWait;
    if (journal != nullptr)
        due = std::clamp<std::chrono::steady_clock::duration> (journalLookDue - now(), std::chrono::milliseconds (0), due);
    if (serviceRetryPending)
        due = std::clamp<std::chrono::steady_clock::duration> (serviceRetryDue - now(), std::chrono::milliseconds (0), due);
    if (answerRetryPending)
        due = std::clamp<std::chrono::steady_clock::duration> (answerRetryDue - now(), std::chrono::milliseconds (0), due);
    return due;
}

void UpdateEngine::ClearKeptProblem()
{
    kept = {};
}

bool UpdateEngine::SetUpdateMode (UpdateMode mode)
{
    if (engineState != EngineState::Idle)
        return false;
    updateMode = mode;
    return true;
}

bool UpdateEngine::SelectStandard()
{
    // Already in force: nothing to leave, and what the last run left to say
    // stays on the panel.
    if (engineState == EngineState::Idle && updateMode == UpdateMode::Standard)
        return true;
    if (! SetUpdateMode (UpdateMode::Standard))
        return false;
    ClearKeptProblem();
    view.info = { InstalledVersionText(), true };
    ShowScanSummary();
    return true;
}

bool UpdateEngine::SelectTb3Upgrade()
{
    if (! SetUpdateMode (UpdateMode::Tb3Upgrade))
        return false;
    ClearKeptProblem();
    char text[200];
    std::snprintf (text, sizeof text, "TB3 upgrade to: %s", FirmwareVersion::carriedText);
    view.info = { text, true };
    ShowScanSummary();
    return true;
}

bool UpdateEngine::SelectFactoryReset()
{
    if (! SetUpdateMode (UpdateMode::FactoryReset))
        return false;
    ClearKeptProblem();
    view.info = { "Reset to Factory Default", true };
    view.device.text.clear();
    ShowScanSummary();
    return true;
}

bool UpdateEngine::ChooseUnit (const std::string& uid)
{
    if (engineState != EngineState::Idle)
        return false;
    chosenUnit = uid;
    ShowScanSummary();
    return true;
}

RunPlan UpdateEngine::PlanRun (const std::string& onlyUid, bool again) const
{
    // The file and factory-reset modes work on one unit: the one named, else
    // the one chosen (the first listed unless another was chosen).
    const bool oneUnitMode = updateMode == UpdateMode::File || updateMode == UpdateMode::FactoryReset;
    const std::string only = onlyUid.empty() && oneUnitMode ? OneUnit() : onlyUid;
    RunPlan planned;
    if (only.empty())
        planned = RunPlan::Of (client->unitList, oneUnitMode);
    else
    {
        std::vector<UnitRecord> named;
        for (const UnitRecord& unit : client->unitList)
            if (only == unit.uid)
                named.push_back (unit);
        planned = RunPlan::Of (named, true);
    }
    planned.mode = updateMode;
    planned.fileName = fileName;

    for (PlannedUnit& unit : planned.Units())
    {
        const UnitRecord* listed = RunPlan::FindListed (unit, client->unitList);
        if (listed == nullptr)
            continue;
        const UnitStanding::Kind kind = StandingKindOf (unit.uid);
        UnitJudgement judged = JudgeForRun (*listed, client->unitList, updateMode, kind, AnswerOverdue (unit.uid), again);
        if (judged.work == PlannedWork::ProgramFile)
        {
            // The file is checked against the unit as the run checks it before the erase.
            const PackageFit fit = HasValidFileImage() ? CheckFileForUnit (*listed, kind, again) : PackageFit {};
            if (! HasValidFileImage())
                judged = { UnitNeed::NoImage, PlannedWork::Leave, LeftReason::NoValidFile, nullptr };
            else if (fit.verdict == PackageFit::Verdict::UpToDate)
                judged = { UnitNeed::UpToDate, PlannedWork::Leave, LeftReason::UpToDate, nullptr };
            else if (! fit.Installs())
            {
                judged = { UnitNeed::NoImage, PlannedWork::Leave, LeftReason::FileRefused, nullptr };
                unit.detail = fit.words;
            }
        }
        unit.need = judged.need;
        unit.work = judged.work;
        unit.reason = judged.reason;
        unit.image = judged.image;
        if (unit.detail.empty())
            unit.detail = ReasonWords (judged.reason);
    }
    return planned;
}

std::string UpdateEngine::OneUnit() const
{
    for (const UnitRecord& unit : client->unitList)
        if (chosenUnit == unit.uid)
            return chosenUnit;
    return client->unitList.empty() ? std::string() : std::string (client->unitList.front().uid);
}

bool UpdateEngine::ChooseFile (const std::string& path)
{
    // A cancelled dialog leaves the file chosen before, if any, as it was; a
    // run under way keeps its image.
    if (path.empty() || engineState != EngineState::Idle)
        return false;

    ClearKeptProblem();
    // The previous file's stream is closed before the new file is opened.
    fileImage.reset();
    filePackage.reset();
    allowOlderFile = false;
    const size_t slash = path.find_last_of ('/');
    const std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    std::string refusal;
    if (IsPackageFileName (path))
    {
        // A package is believed only once it is checked whole: signed by a
        // trusted key, its image the one its manifest names.
        auto opened = OpenPackageFile (path, TrustedKeys());
        refusal = opened.refusal;
        fileImage = HexImage::LoadBytes (opened.package ? opened.package->image : std::vector<char>());
        if (opened.package)
        {
            opened.package->image.clear();
            filePackage = std::make_shared<const FirmwarePackage> (std::move (*opened.package));
        }
    }
    else
        fileImage = HexImage::LoadFile (path.c_str());
    fileName = name;
    filePath = path;

    // Either way the user asked for this file: UPDATE never falls back on
    // the embedded images while a file was the last thing chosen.
    updateMode = UpdateMode::File;
    if (fileImage->IsValid())
    {
        view.info = { "Installing: " + name, true };
        ShowScanSummary();
        return true;
    }

    view.info = { "Cannot install: " + name, true };
    view.device = { refusal.empty() ? name + ": " + fileImage->DescribeProblem() : refusal, true };
    view.status.visible = false;
    view.message = {};
    SetButton (false, true);
    Publish();
    return true;
}

PackageFit UpdateEngine::CheckFileForUnit (const UnitRecord& unit, UnitStanding::Kind kind, bool reinstalling) const
{
    if (! filePackage)
        return {};
    UnitToFit toFit { unit.uid, unit.deviceId, unit.hardwareRevision, unit.firmwareVersion };
    // A unit left without its firmware takes the package whatever it reports.
    if (kind == UnitStanding::Kind::WithoutFirmware || kind == UnitStanding::Kind::Interrupted)
        toFit.firmware.reset();
    return JudgePackageFit (*filePackage, fileName, toFit, { allowOlderFile, reinstalling });
}

bool UpdateEngine::ReplaceFileImage (std::unique_ptr<HexImage> image)
{
    if (engineState != EngineState::Idle)
        return false;
    filePackage.reset();
    fileImage.reset();   // its stream closes before the new image is kept
    fileImage = std::move (image);
    return true;
}

void UpdateEngine::SetButton (bool enabled, bool visible)
{
    view.buttonEnabled = enabled;
    view.buttonVisible = visible;
}

void UpdateEngine::Publish()
{
    if (! destroying)
        presenter.Show (view);
}
