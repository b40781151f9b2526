// A run: the plan is fixed when UPDATE is pressed; each of its units is
// examined in turn and, when it needs work, erased, programmed one block per
// ready tick and finalised, its status polled on later ticks. Every unit ends
// with an outcome; a failure ends the run.

#include "Update/UpdateEngine.h"
#include "Update/FailureWords.h"
#include "Update/PowerCycleWords.h"
#include "Update/PreEraseCheck.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"

#include <cstdio>

namespace
{
const char* const noValidFile = ReasonWords (LeftReason::NoValidFile);

// Why a unit the run could not get ready for its update was not reached, by
// what opening it came to: a refusal the driver gave for no known reason is
// said in the client's words, with the driver's code; a unit that did not
// answer its open, or gave no transfer buffer once opened, did not answer.
LeftReason NotReadyReason (ClientStatus opened)
{
    switch (opened)
    {
        case ClientStatus::InUse: return LeftReason::InUse;
        case ClientStatus::NotAllowed: return LeftReason::NotAllowed;
        case ClientStatus::Refused: return LeftReason::Refused;
        default: return LeftReason::DidNotAnswer;
    }
}
const char* const modeChanged = "Nothing was started: the mode changed meanwhile. Press UPDATE again.";
}

void UpdateEngine::StartUpdates (const std::string& onlyUid, std::optional<UpdateMode> confirmedMode, bool again)
{
    if (engineState != EngineState::Idle)
        return;

    // What the user confirmed was for another mode than the one in force by
    // now (a menu command reached the engine after the window last showed
    // it): nothing is started behind the user's back.
    if (confirmedMode.has_value() && *confirmedMode != updateMode)
    {
        ShowScanSummary();
        view.status = { modeChanged, true };
        Publish();
        return;
    }

    ClearKeptProblem();
    SetButton (false, false);
    unitsDone = 0;
    unitsExamined = 0;
    currentUnit = 0;
    stopAfterUnit = false;
    reinstall = again;
    namedRun = ! onlyUid.empty();
    plan = PlanRun (onlyUid, again);

    // In a run from here on, while its first unit is examined too.
    engineState = EngineState::Examining;
    if (StartNextUnit())
    {
        Publish();
        return;
    }
    EndWithNothingStarted();
}

PlannedUnit* UpdateEngine::CurrentUnit()
{
    return currentUnit < plan.Size() ? &plan.Units()[currentUnit] : nullptr;
}

// Examines the units of the plan from currentUnit on until one is started.
// False when the plan has no unit left that needs work.
bool UpdateEngine::StartNextUnit()
{
    for (; currentUnit < plan.Size(); ++currentUnit)
        if (ExamineUnit (plan.Units()[currentUnit]))
            return true;
    return false;
}

void UpdateEngine::Settle (PlannedUnit& unit, UnitOutcome outcome, LeftReason reason, std::string detail)
{
    unit.outcome = outcome;
    unit.reason = reason;
    unit.detail = detail.empty() ? std::string (ReasonWords (reason)) : std::move (detail);
    unit.took = now() - turnStarted;
    unit.ended = std::chrono::system_clock::now();
    if (outcome == UnitOutcome::Updated || outcome == UnitOutcome::Reset)
    {
        // It runs what it was given once power-cycled, and is left until then.
        withoutFirmware.erase (unit.uid);
        standings[unit.uid] = { UnitStanding::Kind::AwaitingPowerCycle, {} };
        for (UnitRecord& listed : client->unitList)
            if (unit.uid == listed.uid)
                listed.pendingRestart = outcome == UnitOutcome::Updated ? PendingRestart::NewImage : PendingRestart::Erased;
    }
    if (journal != nullptr)
        journal->Settled (plan, unit);
    // Recorded: other programs may take the unit now.
    unitClaim.reset();
}

bool UpdateEngine::ExamineUnit (PlannedUnit& unit)
{
    ++unitsExamined;
    turnStarted = now();

    // The unit as the last scan lists it; gone since the run started, it is
    // not reached.
    const UnitRecord* listed = RunPlan::FindListed (unit, client->unitList);
    if (listed == nullptr)
    {
        Settle (unit, UnitOutcome::NotReached, LeftReason::NotFound);
        return false;
    }

    // One whose probe has not answered yet was not in what the user was
    // offered: it is left for a run once it has answered.
    if (listed->status == ClientStatus::Waiting)
    {
        Settle (unit, UnitOutcome::NotReached, LeftReason::NotAnsweredYet);
        return false;
    }

    // Claimed against the other programs before anything else: one that is
    // updating it holds it until its outcome is recorded.
    if (const auto claimed = PreEraseCheck::Claim (journal, unit.uid, unitClaim);
        claimed.verdict != PreEraseCheck::Verdict::Go)
    {
        Settle (unit, claimed.outcome, claimed.reason, claimed.detail);
        return false;
    }

    client->ConnectUnit (listed->service);
    bufferReady = client->GetTransferBuffer (transferBuffer, transferSize) == ClientStatus::Ok;
    if (! bufferReady)
    {
        const LeftReason reason = NotReadyReason (client->ConnectResult());
        Settle (unit, UnitOutcome::NotReached, reason,
                reason == LeftReason::Refused ? std::string ("cannot be opened: ") + client->GetMessage() : std::string());
        client->ReleaseUnit();
        return false;
    }

    // What the run planned from, before the examination reads the unit.
    PreEraseCheck::Planned planned;
    planned.uid = unit.uid;
    planned.deviceId = unit.deviceId;
    planned.version = unit.plannedVersion;
    planned.knownAwaiting = StandingKindOf (unit.uid) == UnitStanding::Kind::AwaitingPowerCycle;
    if (! ShouldStartUnit (unit))
    {
        // Examined and left: another application may open it now.
        client->ReleaseUnit();
        return false;
    }
    // The truth right before the erase: the unit and the journal read again.
    // A reinstall rewrites the units it was asked for: those the plan knew
    // awaited their power-cycle, and one named. A unit another program
    // updated meanwhile was in no question the user answered.
    if (const auto checked = PreEraseCheck::Judge (*client, journal, client->unitList, planned, reinstall && namedRun);
        checked.verdict != PreEraseCheck::Verdict::Go)
    {
        if (checked.outcome == UnitOutcome::AwaitingPowerCycle)
            standings[unit.uid] = { UnitStanding::Kind::AwaitingPowerCycle, {} };
        Settle (unit, checked.outcome, checked.reason, checked.detail);
        client->ReleaseUnit();
        return false;
    }
    // The owner's last say, right before anything is written: held (a quit
    // is being asked about), the run waits before this unit and examines it
    // again when let go (and checks it again then).
    if (! MayStartUnit())
    {
        client->ReleaseUnit();
        unitClaim.reset();
        --unitsExamined;
        engineState = EngineState::Paused;
        return true;
    }
    view.unit = unit.uid;
    StartUnit();
    return true;
}

ImageToInstall UpdateEngine::ImageToGive() const
{
    ImageToInstall image;
    if (updateMode == UpdateMode::FactoryReset)
        image.name = "factory default";
    else if (updateMode == UpdateMode::File)
    {
        image.name = fileName;
        image.filePath = filePath;
        // A package says what it brings, so the power-cycle can be checked against it.
        if (filePackage != nullptr)
        {
            image.versionWord = filePackage->manifest.versionWord;
            image.imageSha256 = filePackage->imageSha256;
            image.keyId = filePackage->keyId;
        }
    }
    else
    {
        image.name = FirmwareVersion::carriedText;
        image.versionWord = FirmwareVersion::carried;
    }
    return image;
}

UnitStanding::Kind UpdateEngine::StandingKindOf (const std::string& uid) const
{
    const auto standing = standings.find (uid);
    return standing != standings.end() ? standing->second.kind : UnitStanding::Kind::Normal;
}

// The mode's decision for the connected unit; loads the embedded image it
// needs. Settles the unit when it is not started.
bool UpdateEngine::ShouldStartUnit (PlannedUnit& unit)
{
    if (client->ReadVersions (unitFirmwareVersion, unitSecondaryVersion) != ClientStatus::Ok)
    {
        Settle (unit, UnitOutcome::NotReached, LeftReason::DidNotAnswer);
        return false;
    }
    unit.versionBefore = unitFirmwareVersion;

    switch (updateMode)
    {
        case UpdateMode::File:
            if (! HasValidFileImage())
            {
                Settle (unit, UnitOutcome::NoImage, LeftReason::NoValidFile);
                return false;
            }
            {
                // The unit as it answers now, checked against the file before
                // anything is erased.
                UnitRecord now;
                std::snprintf (now.uid, sizeof now.uid, "%s", unit.uid.c_str());
                now.deviceId = client->GetDeviceId();
                now.hardwareRevision = client->GetHardwareRevision();
                now.firmwareVersion = unitFirmwareVersion;
                unit.deviceId = now.deviceId;
                const auto standing = standings.find (unit.uid);
                const auto kind = standing != standings.end() ? standing->second.kind : UnitStanding::Kind::Normal;
                const PackageFit fit = CheckFileForUnit (now, kind, reinstall);
                if (fit.verdict == PackageFit::Verdict::UpToDate)
                {
                    Settle (unit, UnitOutcome::UpToDate, LeftReason::UpToDate);
                    return false;
                }
                if (! fit.Installs())
                {
                    Settle (unit, UnitOutcome::NoImage, LeftReason::FileRefused, fit.words);
                    return false;
                }
            }
            return true;
        case UpdateMode::FactoryReset:
            return true;
        case UpdateMode::Standard:
        case UpdateMode::Tb3Upgrade:
            break;
    }

    // The unit as it answers now, judged by the plan's own rule, so that
    // what the summary counted is what the run writes; decided before
    // anything is loaded. A unit that awaits its power-cycle already holds
    // the firmware: only a reinstall writes it again.
    UnitRecord now;
    std::snprintf (now.uid, sizeof now.uid, "%s", unit.uid.c_str());
    now.deviceId = client->GetDeviceId();
    now.hardwareRevision = client->GetHardwareRevision();
    now.firmwareVersion = unitFirmwareVersion;
    now.status = ClientStatus::Ok;
    now.upgradeCandidate = (now.deviceId & 0x0F00) == 0;
    unit.deviceId = now.deviceId;
    const UnitJudgement judged = JudgeForRun (now, {}, updateMode, StandingKindOf (unit.uid), true, reinstall);
    if (judged.need == UnitNeed::AwaitingPowerCycle)
    {
        Settle (unit, UnitOutcome::AwaitingPowerCycle, LeftReason::AwaitingPowerCycle);
        return false;
    }
    if (judged.need == UnitNeed::UpToDate)
    {
        Settle (unit, UnitOutcome::UpToDate, LeftReason::UpToDate);
        return false;
    }

    embeddedImage.reset();
    embeddedImage = HexImage::LoadText (judged.image != nullptr ? judged.image : "");
    if (judged.work == PlannedWork::Leave || ! embeddedImage->IsValid())
    {
        Settle (unit, UnitOutcome::NoImage, LeftReason::NoImage);
        return false;
    }
    return true;
}

void UpdateEngine::StartUnit()
{
    engineState = EngineState::Erasing;
    if (sleepGuard == nullptr)
    {
        sleepGuard = std::make_unique<SleepGuard>();
        view.version = { sleepGuard->IsHeld() ? "" : mayNotStayAwake, true };
    }
    eraseStarted = now();
    notReady = false;
    readinessUnread = false;
    progress = 0.0;
    // Every unit gets the whole image, also after a run that stopped mid-file.
    if (HexImage* image = ImageOfTheMode())
        image->Rewind();

    // The journal knows of the update before anything is erased.
    if (journal != nullptr)
        journal->Started (plan, plan.Units()[currentUnit], ImageToGive());
    client->BeginUpdate();
    view.device.visible = true;
    view.status = { updateMode == UpdateMode::FactoryReset ? "Restoring..." : "Initializing...", true };
    view.busy = true;
    view.progress = 0.0;
    view.bytesSent = 0;
    view.progressVisible = false;
    view.message.visible = false;
}

// Another program's record of a unit (an update, a reset, a check) may make
// what the summary and the last run's words say untrue: the units are
// scanned again, and the words of before give way to what the scan finds.
void UpdateEngine::LookAtJournal()
{
    if (journal == nullptr || engineState != EngineState::Idle || now() < journalLookDue)
        return;
    journalLookDue = now() + journalLookInterval;
    if (! journal->RereadIfChanged())
        return;
    ClearKeptProblem();
    checkedWords.clear();
    rescanRequested = true;
}

void UpdateEngine::Tick()
{
    LookAtJournal();

    // A unit held by another application is looked at again on every tick
    // until it is free; the scan's ScanFinished brings the next summary.
    if (rescanRequested || (serviceRetryPending && now() >= serviceRetryDue)
        || (answerRetryPending && now() >= answerRetryDue))
    {
        rescanRequested = false;
        serviceRetryPending = false;
        answerRetryPending = false;
        client->ScanUnits();
    }

    if (engineState == EngineState::Paused)
    {
        // The unit before is done with; the next waits until the run is let go.
        if (MayStartUnit())
            ContinueRun();
    }
    else if (IsUpdatingUnit() && ! bufferReady)
    {
        // The unit went away, or its connection did.
        const PlannedUnit* unit = CurrentUnit();
        EndWithFailure (unit != nullptr ? unit->uid : std::string(), "the unit went away while it was written", Ended::UnitGone);
    }
    else
    {
        switch (engineState)
        {
            case EngineState::Erasing: TickErasing(); break;
            case EngineState::Programming: TickProgramming(); break;
            case EngineState::Finalising: TickFinalising(); break;
            case EngineState::Idle:
            case EngineState::Paused:
            case EngineState::Examining: break;
        }
    }
    Publish();
}

void UpdateEngine::TickErasing()
{
    view.device = { FailureWords::DeviceLine (client->GetMessage(), CurrentUnit() != nullptr ? CurrentUnit()->uid : std::string()),
                    true };
    view.busy = true;
    view.progressVisible = false;

    bool done = false;
    const ClientStatus status = client->CheckErase (done);
    if (status != ClientStatus::Ok)
    {
        // The unit's own erase status bits, or the code of a call to a unit
        // that has gone or stopped answering (an IOKit or a Mach code).
        const bool callFailed = ! IsEraseError (status);
        char reason[100];
        std::snprintf (reason, sizeof reason, callFailed ? "the unit stopped answering while it was erased (error %08x)"
                                                         : "the erase failed (status %08x)",
                       unsigned (status));
        EndWithFailure (client->GetMessage(), reason);
        return;
    }

    if (! done)
    {
        if (now() - eraseStarted >= eraseLimit)
            EndWithFailure (client->GetMessage(), "the erase did not finish within 300 s");
        return;
    }

    if (updateMode == UpdateMode::FactoryReset)
    {
        // A reset covers one unit: erased is done.
        ++unitsDone;
        Settle (plan.Units()[currentUnit], UnitOutcome::Reset, LeftReason::None);
        view.busy = false;
        client->EndUpdate();
        EndRun (RunKind::Reset);
        return;
    }

    engineState = EngineState::Programming;
    notReady = false;
    client->BeginProgramming();
    view.status = { StageText ("Programming..."), true };
}

void UpdateEngine::TickProgramming()
{
    view.device = { FailureWords::DeviceLine (client->GetMessage(), CurrentUnit() != nullptr ? CurrentUnit()->uid : std::string()),
                    true };

    // Only a true "ready" lets a block go. A failed read counts as not ready;
    // when the unit never answers again the time-out says so.
    bool ready = false;
    readinessUnread = client->IsReadyForData (ready) != ClientStatus::Ok;
    if (! ready)
    {
        if (! notReady)
            notReadySince = now();
        notReady = true;
        if (now() - notReadySince >= notReadyLimit)
            EndWithFailure (client->GetMessage(),
                            readinessUnread ? "the unit stopped answering while it was programmed"
                                            : "the unit was not ready for data for 10 s");
        return;
    }
    notReady = false;

    HexImage* image = ImageOfTheMode();
    if (image == nullptr)
    {
        EndWithFailure (client->GetMessage(), "no firmware image was loaded");
        return;
    }
    if (image->AtEnd())
    {
        BeginFinalise();
        return;
    }

    if (transferSize != 0)
    {
        uint32_t start = 0;
        const uint32_t length = image->ReadChunk (transferBuffer, transferSize, start);
        // A damaged record: what follows it cannot be trusted, so nothing
        // more of this image goes to the unit.
        if (image->HasFailed())
        {
            EndWithFailure (client->GetMessage(), "the firmware file is damaged part way");
            return;
        }
        if (length > 0)
        {
            view.busy = false;
            // A block the unit refused leaves a gap in its image.
            if (client->WriteBlock (transferBuffer, length, start) != ClientStatus::Ok)
            {
                EndWithFailure (client->GetMessage(), "the unit refused a block of the firmware");
                return;
            }
            progress = image->Progress();
            view.progress = progress;
            view.bytesSent += length;
            view.progressVisible = true;
        }
    }

    if (progress >= 1.0)
        BeginFinalise();
}

// The unit checks and commits its image on its own; the following ticks
// read its status, so that nothing waits for it.
void UpdateEngine::BeginFinalise()
{
    engineState = EngineState::Finalising;
    progress = 1.0;
    view.progressVisible = false;
    view.status = { StageText ("Finalizing..."), true };
    view.busy = true;
    finaliseDeadline = now() + finaliseBudget;
    if (client->StartFinalize() != ClientStatus::Ok)
        EndWithFailure (view.device.text, "the unit did not start to finalise its firmware");
}

void UpdateEngine::TickFinalising()
{
    bool finished = false;
    if (client->CheckFinalize (finished, now() >= finaliseDeadline) != ClientStatus::Ok)
    {
        // The device line keeps the unit's name; the client's message holds
        // the last status word for whoever looks deeper.
        EndWithFailure (view.device.text,
                        now() >= finaliseDeadline ? "the unit did not finish finalising within 50 s"
                                                  : "the unit did not accept the firmware when finalising: "
                                                        + std::string (client->GetMessage()));
        return;
    }
    if (! finished)
        return;

    view.busy = false;
    ++unitsDone;
    Settle (plan.Units()[currentUnit], UnitOutcome::Updated, LeftReason::None);
    ++currentUnit;
    ContinueRun();
}

// After a unit is done: the next unit of the plan, unless the owner holds the
// run between units; the end of the run when no unit is left or a stop was
// asked for.
void UpdateEngine::ContinueRun()
{
    if (stopAfterUnit)
    {
        EndRun (RunKind::Update);
        return;
    }
    if (currentUnit < plan.Size() && ! MayStartUnit())
    {
        engineState = EngineState::Paused;
        return;
    }
    engineState = EngineState::Examining;
    if (StartNextUnit())
        return;
    EndRun (RunKind::Update);
}

// The run's last words: how many units of the plan were updated (or reset),
// the units that were not and why, and the request to power-cycle the units
// it wrote. The mode goes back to Standard; no unit stays open.
void UpdateEngine::EndRun (RunKind kind)
{
    engineState = EngineState::Idle;
    sleepGuard.reset();
    client->ReleaseUnit();
    const bool fileRun = updateMode == UpdateMode::File;
    if (updateMode != UpdateMode::Standard)
    {
        updateMode = UpdateMode::Standard;
        view.info = { InstalledVersionText(), true };
    }
    SetButton (false, false);
    view.version.text.clear();

    char text[200];
    const auto planned = (unsigned long) plan.Size();
    // "1 of 1 unit reset.", "1 of 2 units updated."
    std::snprintf (text, sizeof text, "%d of %lu unit%s %s.\n", int (unitsDone), planned, planned == 1 ? "" : "s",
                   kind == RunKind::Reset ? "reset" : "updated");
    view.device = { text, true };

    keptStatus = plan.ProblemLine();
    // The info line goes back to the carried firmware, which UPDATE installs
    // next: what the file run installed is said on the status line.
    if (keptStatus.empty() && fileRun)
        for (const PlannedUnit& unit : plan.Units())
            if (unit.outcome == UnitOutcome::Updated)
                keptStatus = fileName + " was installed on " + unit.uid + ".";
    view.status = { keptStatus.empty() ? view.status.text : keptStatus, ! keptStatus.empty() };

    // The units this run wrote, by name: they start what they were given
    // only once power-cycled. A run that wrote none asks for nothing.
    const std::string request = PowerCycleWords::Request (plan);
    view.message = { request, ! request.empty() };
    // The summaries that follow (a held unit looked at again) keep it in
    // view beside what the run left to say.
    keptAdvice = request;
    // A unit held by another application at its turn is looked at again
    // until it is free, so that UPDATE comes back for it; one that has not
    // answered is asked again.
    if (AnyUnitHeld())
        rescanRequested = true;
    AskUnansweredAgain();
    presenter.RunEnded (plan);
}

bool UpdateEngine::AnyUnitHeld() const
{
    for (const PlannedUnit& unit : plan.Units())
        if (unit.outcome == UnitOutcome::NotReached && unit.reason == LeftReason::InUse)
            return true;
    return false;
}

// No unit of the plan needed work, or none could be started: says why on
// the status line. The button stays hidden until the next summary.
void UpdateEngine::EndWithNothingStarted()
{
    engineState = EngineState::Idle;
    client->ReleaseUnit();
    char text[200];
    keptStatus = plan.ProblemLine();
    if (updateMode == UpdateMode::File && ! HasValidFileImage())
        std::snprintf (text, sizeof text, "%s", noValidFile);
    else if (! keptStatus.empty())
        std::snprintf (text, sizeof text, "%s", keptStatus.c_str());
    else if (const int awaiting = plan.Count (UnitOutcome::AwaitingPowerCycle); awaiting == 1)
    {
        for (const PlannedUnit& unit : plan.Units())
            if (unit.outcome == UnitOutcome::AwaitingPowerCycle)
                std::snprintf (text, sizeof text, "%s is awaiting its power-cycle.", unit.uid.c_str());
    }
    else if (awaiting > 1)
        std::snprintf (text, sizeof text, "%d units are awaiting their power-cycle.", awaiting);
    else if (unitsExamined == 1)
        std::snprintf (text, sizeof text, "Unit is up to date.\n");
    else
        std::snprintf (text, sizeof text, "%d of %lu units are up to date.\n", int (unitsExamined),
                       (unsigned long) plan.Size());
    view.status = { text, true };
    view.version.text.clear();
    SetButton (false, false);
    // A unit held by another application at its turn is looked at again on
    // every tick until it is free: the summary then offers UPDATE again (the
    // words stay). One that has not answered is asked again.
    if (AnyUnitHeld())
        rescanRequested = true;
    AskUnansweredAgain();
    presenter.RunEnded (plan);
    Publish();
}

// Ends the run at the unit that failed: on the status line which unit and
// what happened, below it what the unit is left with and what to do; the
// image rewound for the next attempt, the unit let go. A rescan follows at
// once, so that the summary offers UPDATE again as soon as a unit can be
// updated; the words stay on screen until the user starts something new.
void UpdateEngine::EndWithFailure (const std::string& device, const std::string& reason, Ended how)
{
    // Past the erase the unit's own firmware is gone: it starts its factory
    // firmware after a power-cycle, whatever it reports until then.
    const bool firmwareGone = engineState == EngineState::Programming || engineState == EngineState::Finalising;
    const bool wasErasing = engineState == EngineState::Erasing;
    PlannedUnit* failed = CurrentUnit();
    if (failed != nullptr)
    {
        if (firmwareGone)
        {
            withoutFirmware.insert (failed->uid);
            standings[failed->uid] = { UnitStanding::Kind::WithoutFirmware, {} };
        }
        // The journal keeps what a person can act on.
        Settle (*failed, UnitOutcome::Failed, LeftReason::None, reason);
    }
    FailureWords::Failure failure;
    failure.uid = failed != nullptr ? failed->uid : std::string();
    failure.reason = reason;
    failure.stage = firmwareGone ? FailureWords::Stage::Written
                                 : (wasErasing ? FailureWords::Stage::Erasing : FailureWords::Stage::BeforeWriting);
    failure.unitGone = how == Ended::UnitGone;
    failure.stoppedByUser = how == Ended::ByTheUser;
    if (updateMode == UpdateMode::File)
        failure.fileName = fileName;
    const FailureWords::Words words = FailureWords::For (failure);

    engineState = EngineState::Idle;
    sleepGuard.reset();
    view.version.text.clear();
    if (HexImage* image = ImageOfTheMode())
        image->Rewind();
    client->ReleaseUnit();

    SetButton (false, false);
    progress = 1.0;
    view.progressVisible = false;
    view.busy = false;
    view.device = { device, true };
    // The units the run passed over before this one (held, gone, without an
    // image) keep their reasons beside the failure: what to do differs for each.
    const std::string passedOver = plan.ProblemLine();
    keptStatus = passedOver.empty() ? words.status : words.status + " " + passedOver;
    keptAdvice = words.advice;
    if (updateMode == UpdateMode::File && firmwareGone && failed != nullptr)
    {
        // The file did not take and the unit has lost its own firmware: the
        // way back, the carried firmware, is offered at once (a unit takes a
        // new erase without a power-cycle). The file can be chosen again.
        updateMode = UpdateMode::Standard;
        view.info = { InstalledVersionText(), true };
    }
    view.status = { keptStatus, true };
    view.message = { keptAdvice, true };
    rescanRequested = true;
    presenter.RunEnded (plan);
}

void UpdateEngine::Abandon()
{
    switch (engineState)
    {
        case EngineState::Idle: return;
        case EngineState::Finalising:
            // Its data is all there and the unit commits it: "stopped" would
            // be untrue, so the run ends when the unit is done.
            stopAfterUnit = true;
            return;
        case EngineState::Paused:
        case EngineState::Examining:
            // No unit is at work: the run ends with the units done so far.
            EndRun (RunKind::Update);
            break;
        case EngineState::Erasing:
        case EngineState::Programming:
            EndWithFailure (view.device.text, "stopped by the user", Ended::ByTheUser);
            break;
    }
    Publish();
}

void UpdateEngine::StopAfterCurrentUnit()
{
    if (engineState == EngineState::Idle)
        return;
    if (IsUpdatingUnit())
    {
        stopAfterUnit = true;
        view.status = { StageText ({}), true };
        Publish();
        return;
    }
    EndRun (RunKind::Update);
    Publish();
}

// The status line while a unit is at work: its stage, or, once the run is to
// end after this unit, what the user waits for.
std::string UpdateEngine::StageText (const std::string& stage) const
{
    return stopAfterUnit ? "Quitting once " + view.unit + " is done." : stage;
}

HexImage* UpdateEngine::ImageOfTheMode() const
{
    return updateMode == UpdateMode::File ? fileImage.get() : embeddedImage.get();
}
