// A run: the plan is fixed when UPDATE is pressed; each of its units is
// examined in turn and, when it needs work, becomes a job: erased, programmed
// one block per ready tick and finalised, its status polled on later ticks.
// Up to `runJobs` jobs work side by side, each at its unit's own pace. Every
// unit ends with an outcome; a failure lets the jobs at work finish and
// starts no further unit.

#include "Update/UpdateEngine.h"

#include "Update/ListWords.h"
#include "Update/FailureWords.h"
#include "Update/PowerCycleWords.h"
#include "Update/PreEraseCheck.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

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

// The client's one connected unit as a job's connection, for a run that
// works on one unit at a time: the client's own operations, as they always
// were. Its unit is lost once the client reports it let go.
class ConnectedUnit final : public ClientUnitConnection
{
public:
    ConnectedUnit (Halvo_VRX_UpdateClientLibrary& clientToUse, const bool& bufferStillReady, io_service_t service)
        : client (clientToUse), bufferReady (bufferStillReady)
    {
        client.ConnectUnit (service);
    }
    ~ConnectedUnit() override { Release(); }

    ClientStatus OpenResult() const override { return client.ConnectResult(); }
    bool IsOpen() const override { return open && bufferReady; }
    void Release() override
    {
        if (std::exchange (open, false))
            client.ReleaseUnit();
    }

private:
    Halvo_VRX_UpdateClientLibrary& Client() override { return client; }

    Halvo_VRX_UpdateClientLibrary& client;
    const bool& bufferReady;
    bool open = true;
};

const char* StageOf (EngineState state)
{
    switch (state)
    {
        case EngineState::Erasing: return "Erasing";
        case EngineState::Programming: return "Programming";
        case EngineState::Finalising: return "Finalizing";
        default: return "";
    }
}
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
    scannedSinceRun = false;
    SetButton (false, false);
    unitsDone = 0;
    unitsExamined = 0;
    currentUnit = 0;
    stopAfterUnit = false;
    held = false;
    failedRun = false;
    failedDevice.clear();
    failedStatus.clear();
    failedAdvice.clear();
    fileRunLeftWithoutFirmware = false;
    runJobs = jobLimit;
    view.unitsAtWork.clear();
    reinstall = again;
    namedRun = ! onlyUid.empty();
    plan = PlanRun (onlyUid, again);

    // In a run from here on, while its first unit is examined too.
    engineState = EngineState::Examining;
    if (StartNextUnit())
    {
        FollowJobs();
        Publish();
        return;
    }
    EndWithNothingStarted();
}

// Examines the units of the plan from currentUnit on until as many are at
// work as the run may have, or the owner holds the run. False when no unit is
// at work or held for afterwards: the plan has none left that needs work.
bool UpdateEngine::StartNextUnit()
{
    while (jobs.size() < runJobs && currentUnit < plan.Size())
    {
        const Examined examined = ExamineUnit (plan.Units()[currentUnit]);
        if (examined == Examined::Held)
        {
            held = true;
            break;
        }
        ++currentUnit;
    }
    return ! jobs.empty() || held;
}

std::vector<std::string> UpdateEngine::UnitsAtWork() const
{
    std::vector<std::string> uids;
    for (const auto& job : jobs)
        if (! job->ended)
            uids.push_back (plan.Units()[job->at].uid);
    return uids;
}

// A connection of its own to the unit for a run side by side; the client's
// one connected unit when the run goes one at a time, or when the client
// cannot open units side by side (the run then goes one at a time).
std::unique_ptr<UnitConnection> UpdateEngine::OpenConnection (io_service_t service)
{
    if (SideBySide())
    {
        if (auto opened = client->OpenUnit (service))
            return opened;
        if (jobs.empty())
            runJobs = 1;
        else
            return nullptr;
    }
    return std::make_unique<ConnectedUnit> (*client, bufferReady, service);
}

void UpdateEngine::SettleJob (UnitJob& job, UnitOutcome outcome, LeftReason reason, std::string detail)
{
    // Its claim goes once its outcome is recorded.
    unitClaim = std::move (job.claim);
    const auto examined = std::exchange (turnStarted, job.turnStarted);
    Settle (plan.Units()[job.at], outcome, reason, std::move (detail));
    turnStarted = examined;
    job.ended = true;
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

UpdateEngine::Examined UpdateEngine::ExamineUnit (PlannedUnit& unit)
{
    ++unitsExamined;
    turnStarted = now();

    // The unit as the last scan lists it; gone since the run started, it is
    // not reached.
    const UnitRecord* listed = RunPlan::FindListed (unit, client->unitList);
    if (listed == nullptr)
    {
        Settle (unit, UnitOutcome::NotReached, LeftReason::NotFound);
        return Examined::Left;
    }

    // One whose probe has not answered yet was not in what the user was
    // offered: it is left for a run once it has answered.
    if (listed->status == ClientStatus::Waiting)
    {
        Settle (unit, UnitOutcome::NotReached, LeftReason::NotAnsweredYet);
        return Examined::Left;
    }

    // Claimed against the other programs before anything else: one that is
    // updating it holds it until its outcome is recorded.
    if (const auto claimed = PreEraseCheck::Claim (journal, unit.uid, unitClaim);
        claimed.verdict != PreEraseCheck::Verdict::Go)
    {
        Settle (unit, claimed.outcome, claimed.reason, claimed.detail);
        return Examined::Left;
    }

    std::unique_ptr<UnitConnection> connection = OpenConnection (listed->service);
    if (connection == nullptr)
    {
        // The client would take no more units side by side: this one waits
        // for a place.
        unitClaim.reset();
        --unitsExamined;
        return Examined::Held;
    }
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    const bool obtained = connection->GetTransferBuffer (buffer, bufferSize) == ClientStatus::Ok;
    if (! SideBySide())
        bufferReady = obtained;
    if (! obtained)
    {
        const LeftReason reason = NotReadyReason (connection->OpenResult());
        Settle (unit, UnitOutcome::NotReached, reason,
                reason == LeftReason::Refused ? std::string ("cannot be opened: ") + connection->GetMessage() : std::string());
        connection->Release();
        return Examined::Left;
    }

    // What the run planned from, before the examination reads the unit.
    PreEraseCheck::Planned planned;
    planned.uid = unit.uid;
    planned.deviceId = unit.deviceId;
    planned.version = unit.plannedVersion;
    planned.knownAwaiting = StandingKindOf (unit.uid) == UnitStanding::Kind::AwaitingPowerCycle;
    if (! ShouldStartUnit (unit, *connection))
    {
        // Examined and left: another application may open it now.
        connection->Release();
        return Examined::Left;
    }
    // The truth right before the erase: the unit and the journal read again.
    // A reinstall rewrites the units it was asked for: those the plan knew
    // awaited their power-cycle, and one named. A unit another program
    // updated meanwhile was in no question the user answered.
    if (const auto checked = PreEraseCheck::Judge (*connection, journal, client->unitList, planned, reinstall && namedRun);
        checked.verdict != PreEraseCheck::Verdict::Go)
    {
        if (checked.outcome == UnitOutcome::AwaitingPowerCycle)
            standings[unit.uid] = { UnitStanding::Kind::AwaitingPowerCycle, {} };
        Settle (unit, checked.outcome, checked.reason, checked.detail);
        connection->Release();
        return Examined::Left;
    }
    // The owner's last say, right before anything is written: held (a quit
    // is being asked about), the run waits before this unit and examines it
    // again when let go (and checks it again then).
    if (! MayStartUnit())
    {
        connection->Release();
        unitClaim.reset();
        --unitsExamined;
        return Examined::Held;
    }
    if (jobs.empty())
        view.unit = unit.uid;
    StartUnit (std::move (connection));
    jobs.back()->transferBuffer = buffer;
    jobs.back()->transferSize = bufferSize;
    return Examined::Started;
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
bool UpdateEngine::ShouldStartUnit (PlannedUnit& unit, UnitConnection& connection)
{
    if (connection.ReadVersions (unitFirmwareVersion, unitSecondaryVersion) != ClientStatus::Ok)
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
                now.deviceId = connection.GetDeviceId();
                now.hardwareRevision = connection.GetHardwareRevision();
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
    now.deviceId = connection.GetDeviceId();
    now.hardwareRevision = connection.GetHardwareRevision();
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

    const char* text = judged.image;
    // Validated once for the units side by side that take it; a unit let go
    // one at a time takes its image with it.
    if (embeddedImage == nullptr || text == nullptr || text != embeddedText)
    {
        embeddedImage.reset();
        embeddedImage = HexImage::LoadText (text != nullptr ? text : "");
        embeddedText = text;
    }
    if (judged.work == PlannedWork::Leave || ! embeddedImage->IsValid())
    {
        Settle (unit, UnitOutcome::NoImage, LeftReason::NoImage);
        return false;
    }
    return true;
}

void UpdateEngine::StartUnit (std::unique_ptr<UnitConnection> connection)
{
    auto job = std::make_unique<UnitJob>();
    job->at = currentUnit;
    job->state = EngineState::Erasing;
    job->unit = std::move (connection);
    job->claim = std::move (unitClaim);
    job->turnStarted = turnStarted;
    // Every unit gets the whole image from its own reader, whatever the
    // others have read of it.
    if (const HexImage* image = ImageOfTheMode())
        job->image = image->NewReader();
    engineState = EngineState::Erasing;
    if (sleepGuard == nullptr)
    {
        sleepGuard = std::make_unique<SleepGuard>();
        view.version = { sleepGuard->IsHeld() ? "" : mayNotStayAwake, true };
    }
    job->eraseStarted = now();
    progress = 0.0;

    // The journal knows of the update before anything is erased.
    if (journal != nullptr)
        journal->Started (plan, plan.Units()[currentUnit], ImageToGive());
    job->unit->BeginUpdate();
    jobs.push_back (std::move (job));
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
        {
            ContinueRun();
            FollowJobs();
        }
    }
    else if (! jobs.empty())
    {
        // Each unit at work takes its own step; none waits for another.
        for (size_t i = 0; i < jobs.size(); ++i)
            if (! jobs[i]->ended)
                TickJob (*jobs[i]);
        FollowJobs();
    }
    Publish();
}

void UpdateEngine::TickJob (UnitJob& job)
{
    if (! job.unit->IsOpen())
    {
        // The unit went away, or its connection did.
        EndWithFailure (job, plan.Units()[job.at].uid, "the unit went away while it was written", Ended::UnitGone);
        return;
    }
    switch (job.state)
    {
        case EngineState::Erasing: TickErasing (job); break;
        case EngineState::Programming: TickProgramming (job); break;
        case EngineState::Finalising: TickFinalising (job); break;
        case EngineState::Idle:
        case EngineState::Paused:
        case EngineState::Examining: break;
    }
}

// After the jobs' steps: the ended ones go, their places go to the next
// units of the plan (unless the run is held, stopping or has failed), and
// the run ends once no unit is at work and none is left to start.
void UpdateEngine::FollowJobs()
{
    const bool anyEnded = std::any_of (jobs.begin(), jobs.end(), [] (const auto& job) { return job->ended; });
    DropEndedJobs();
    if (anyEnded)
    {
        if (jobs.empty() && (failedRun || engineState == EngineState::Idle))
        {
            if (failedRun)
                EndFailedRun();
            return;
        }
        if (! failedRun)
            ContinueRun();
    }
    else if (held && ! failedRun && ! stopAfterUnit && jobs.size() < runJobs && MayStartUnit())
    {
        // A quit the user declined: the places free meanwhile are taken.
        held = false;
        ContinueRun();
    }
    if (engineState == EngineState::Idle)
        return;
    if (! jobs.empty())
    {
        // The state the owner paces its steps by: a unit being programmed
        // wants its next block soonest.
        const auto any = [this] (EngineState state) {
            return std::any_of (jobs.begin(), jobs.end(), [state] (const auto& job) { return job->state == state; });
        };
        engineState = any (EngineState::Programming) ? EngineState::Programming
                      : any (EngineState::Erasing)   ? EngineState::Erasing
                                                     : EngineState::Finalising;
        view.unit = plan.Units()[jobs.front()->at].uid;
        ShowJobs();
    }
    else if (failedRun)
        EndFailedRun();
    else if (held)
        engineState = EngineState::Paused;
}

// Each job's connection is let go once its outcome is recorded: no unit
// stays open once its job has ended.
void UpdateEngine::EndJob (UnitJob& job)
{
    if (job.unit != nullptr)
        job.unit->Release();
}

void UpdateEngine::DropEndedJobs()
{
    // With no unit left at work the run is between units while it lets the
    // last go and opens the next: what the owner shows meanwhile says so.
    const bool noneAtWork = std::all_of (jobs.begin(), jobs.end(), [] (const auto& job) { return job->ended; });
    if (noneAtWork && ! jobs.empty() && ! failedRun && ! stopAfterUnit && currentUnit < plan.Size()
        && engineState != EngineState::Idle)
        engineState = EngineState::Examining;
    for (auto& job : jobs)
        if (job->ended)
            EndJob (*job);
    jobs.erase (std::remove_if (jobs.begin(), jobs.end(), [] (const auto& job) { return job->ended; }), jobs.end());
    view.unitsAtWork.clear();
}

// Side by side, the device line says what the units at work are doing
// ("Programming 4 units...", "Finalizing 1 unit, programming 3..."), the bar
// shows the whole of their data, and each unit's own stage is listed for the
// tooltip and the accessible list. One at a time, the unit's own lines stay.
void UpdateEngine::ShowJobs()
{
    view.unitsAtWork.clear();
    if (! SideBySide())
        return;
    for (const auto& job : jobs)
        view.unitsAtWork.push_back ({ plan.Units()[job->at].uid, StageOf (job->state), job->progress });

    int finalising = 0, programming = 0, erasing = 0;
    uint64_t sent = 0, total = 0;
    for (const auto& job : jobs)
    {
        finalising += job->state == EngineState::Finalising;
        programming += job->state == EngineState::Programming;
        erasing += job->state == EngineState::Erasing;
        sent += job->state == EngineState::Finalising && job->image != nullptr ? job->image->DataBytes() : job->bytesSent;
        total += job->image != nullptr ? job->image->DataBytes() : 0;
    }
    std::string line;
    const auto add = [&line] (int count, const char* stage) {
        if (count == 0)
            return;
        if (line.empty())
            line = std::string (stage) + " " + std::to_string (count) + (count == 1 ? " unit" : " units");
        else
        {
            std::string lower = stage;
            lower[0] = char (std::tolower (static_cast<unsigned char> (lower[0])));
            line += ", " + lower + " " + std::to_string (count);
        }
    };
    add (finalising, "Finalizing");
    add (programming, "Programming");
    add (erasing, "Erasing");
    view.device = { line + "...", true };
    progress = total > 0 ? double (sent) / double (total) : 0.0;
    view.progress = progress;
    view.bytesSent = sent;
    view.progressVisible = programming > 0;
    view.busy = programming == 0;
    view.status = { StageText (programming > 0 ? "Programming..." : finalising > 0 ? "Finalizing..." : "Initializing..."), true };
}

std::string UpdateEngine::DeviceLineOf (UnitJob& job)
{
    return FailureWords::DeviceLine (job.unit->GetMessage(), plan.Units()[job.at].uid);
}

void UpdateEngine::TickErasing (UnitJob& job)
{
    if (! SideBySide())
    {
        view.device = { DeviceLineOf (job), true };
        view.busy = true;
        view.progressVisible = false;
    }

    bool done = false;
    const ClientStatus status = job.unit->CheckErase (done);
    if (status != ClientStatus::Ok)
    {
        // The unit's own erase status bits, or the code of a call to a unit
        // that has gone or stopped answering (an IOKit or a Mach code).
        const bool callFailed = ! IsEraseError (status);
        char reason[100];
        std::snprintf (reason, sizeof reason, callFailed ? "the unit stopped answering while it was erased (error %08x)"
                                                         : "the erase failed (status %08x)",
                       unsigned (status));
        EndWithFailure (job, job.unit->GetMessage(), reason);
        return;
    }

    if (! done)
    {
        if (now() - job.eraseStarted >= eraseLimit)
            EndWithFailure (job, job.unit->GetMessage(), "the erase did not finish within 300 s");
        return;
    }

    if (updateMode == UpdateMode::FactoryReset)
    {
        // A reset covers one unit: erased is done.
        ++unitsDone;
        SettleJob (job, UnitOutcome::Reset, LeftReason::None);
        view.busy = false;
        job.unit->EndUpdate();
        DropEndedJobs();
        EndRun (RunKind::Reset);
        return;
    }

    job.state = EngineState::Programming;
    engineState = EngineState::Programming;
    job.notReady = false;
    job.unit->BeginProgramming();
    if (! SideBySide())
        view.status = { StageText ("Programming..."), true };
}

void UpdateEngine::TickProgramming (UnitJob& job)
{
    if (! SideBySide())
        view.device = { DeviceLineOf (job), true };

    // Side by side, a unit that has just taken a block is not asked again
    // before half the time it last took to be ready has passed: every
    // unit's asking costs the others' steps.
    if (SideBySide() && ! job.readySinceBlock && now() - job.lastBlockSent < job.busyAfterBlock / 2)
        return;

    // Only a true "ready" lets a block go. A failed read counts as not ready;
    // when the unit never answers again the time-out says so.
    bool ready = false;
    job.readinessUnread = job.unit->IsReadyForData (ready) != ClientStatus::Ok;
    if (ready && ! job.readySinceBlock)
    {
        job.readySinceBlock = true;
        job.busyAfterBlock = now() - job.lastBlockSent;
    }
    if (! ready)
    {
        if (! job.notReady)
            job.notReadySince = now();
        job.notReady = true;
        if (now() - job.notReadySince >= notReadyLimit)
            EndWithFailure (job, job.unit->GetMessage(),
                            job.readinessUnread ? "the unit stopped answering while it was programmed"
                                                : "the unit was not ready for data for 10 s");
        return;
    }
    job.notReady = false;

    HexImage* image = job.image.get();
    if (image == nullptr)
    {
        EndWithFailure (job, job.unit->GetMessage(), "no firmware image was loaded");
        return;
    }
    if (image->AtEnd())
    {
        BeginFinalise (job);
        return;
    }

    if (job.transferSize != 0)
    {
        uint32_t start = 0;
        const uint32_t length = image->ReadChunk (job.transferBuffer, job.transferSize, start);
        // A damaged record: what follows it cannot be trusted, so nothing
        // more of this image goes to the unit.
        if (image->HasFailed())
        {
            EndWithFailure (job, job.unit->GetMessage(), "the firmware file is damaged part way");
            return;
        }
        if (length > 0)
        {
            if (! SideBySide())
                view.busy = false;
            // A block the unit refused leaves a gap in its image.
            if (job.unit->WriteBlock (job.transferBuffer, length, start) != ClientStatus::Ok)
            {
                EndWithFailure (job, job.unit->GetMessage(), "the unit refused a block of the firmware");
                return;
            }
            job.progress = image->Progress();
            job.bytesSent += length;
            job.lastBlockSent = now();
            job.readySinceBlock = false;
            if (! SideBySide())
            {
                progress = job.progress;
                view.progress = progress;
                view.bytesSent += length;
                view.progressVisible = true;
            }
        }
    }

    if (job.progress >= 1.0)
        BeginFinalise (job);
}

// The unit checks and commits its image on its own; the following ticks
// read its status, so that nothing waits for it.
void UpdateEngine::BeginFinalise (UnitJob& job)
{
    job.state = EngineState::Finalising;
    job.progress = 1.0;
    if (! SideBySide())
    {
        engineState = EngineState::Finalising;
        progress = 1.0;
        view.progressVisible = false;
        view.status = { StageText ("Finalizing..."), true };
        view.busy = true;
    }
    job.finaliseDeadline = now() + finaliseBudget;
    if (job.unit->StartFinalize() != ClientStatus::Ok)
        EndWithFailure (job, SideBySide() ? plan.Units()[job.at].uid : view.device.text,
                        "the unit did not start to finalise its firmware");
}

void UpdateEngine::TickFinalising (UnitJob& job)
{
    bool finished = false;
    if (job.unit->CheckFinalize (finished, now() >= job.finaliseDeadline) != ClientStatus::Ok)
    {
        // The device line keeps the unit's name; the client's message holds
        // the last status word for whoever looks deeper.
        EndWithFailure (job, SideBySide() ? plan.Units()[job.at].uid : view.device.text,
                        now() >= job.finaliseDeadline ? "the unit did not finish finalizing within 50 s"
                                                      : "the unit did not accept the firmware when finalizing: "
                                                            + std::string (job.unit->GetMessage()));
        return;
    }
    if (! finished)
        return;

    if (! SideBySide())
        view.busy = false;
    ++unitsDone;
    SettleJob (job, UnitOutcome::Updated, LeftReason::None);
}

// After a unit is done: the next units of the plan, unless the owner holds
// the run; the end of the run when no unit is at work and none is left, or a
// stop was asked for.
void UpdateEngine::ContinueRun()
{
    if (stopAfterUnit)
    {
        if (jobs.empty())
            EndRun (RunKind::Update);
        return;
    }
    if (currentUnit < plan.Size() && jobs.size() < runJobs && ! MayStartUnit())
    {
        held = true;
        if (jobs.empty())
            engineState = EngineState::Paused;
        return;
    }
    held = false;
    if (jobs.empty())
        engineState = EngineState::Examining;
    if (StartNextUnit())
    {
        if (jobs.empty())
            engineState = EngineState::Paused;
        return;
    }
    EndRun (RunKind::Update);
}

// The run's last words: how many units of the plan were updated (or reset),
// the units that were not and why, and the request to power-cycle the units
// it wrote. The mode goes back to Standard; no unit stays open.
void UpdateEngine::EndRun (RunKind kind)
{
    engineState = EngineState::Idle;
    for (auto& job : jobs)
        EndJob (*job);
    jobs.clear();
    held = false;
    view.unitsAtWork.clear();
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
    // Side by side the last stage shown was that of the units at work.
    view.busy = false;
    view.progressVisible = false;

    char text[200];
    const auto planned = (unsigned long) plan.Size();
    // "1 of 1 unit reset.", "1 of 2 units updated."
    std::snprintf (text, sizeof text, "%d of %lu unit%s %s.\n", int (unitsDone), planned, planned == 1 ? "" : "s",
                   kind == RunKind::Reset ? "reset" : "updated");
    view.device = { text, true };

    kept.runCount = text;
    kept.runCount.pop_back();   // the line end
    kept.planProblems = true;
    // The info line goes back to the carried firmware, which UPDATE installs
    // next: what the file run installed is said on the status line.
    if (plan.ProblemLine().empty() && fileRun)
        for (const PlannedUnit& unit : plan.Units())
            if (unit.outcome == UnitOutcome::Updated)
                kept.other = fileName + " was installed on " + unit.uid + ".";
    const std::string keptStatus = KeptStatus (false);
    view.status = { keptStatus.empty() ? view.status.text : keptStatus, ! keptStatus.empty() };

    // The units this run wrote, by name: they start what they were given
    // only once power-cycled. A run that wrote none asks for nothing.
    const std::string request = PowerCycleWords::Request (plan);
    view.message = { request, ! request.empty() };
    // The summaries that follow (a held unit looked at again) keep it in
    // view beside what the run left to say.
    kept.advice = request;
    // A unit held by another application at its turn is looked at again
    // until it is free, so that UPDATE comes back for it; one that has not
    // answered is asked again.
    if (AnyUnitHeld())
        rescanRequested = true;
    AskUnansweredAgain();
    OfferIfAUnitCanBeUpdated();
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
    held = false;
    client->ReleaseUnit();
    char text[200];
    kept.planProblems = true;
    const std::string keptStatus = KeptStatus (false);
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
    view.busy = false;
    SetButton (false, false);
    // A unit held by another application at its turn is looked at again on
    // every tick until it is free: the summary then offers UPDATE again (the
    // words stay). One that has not answered is asked again.
    if (AnyUnitHeld())
        rescanRequested = true;
    AskUnansweredAgain();
    OfferIfAUnitCanBeUpdated();
    presenter.RunEnded (plan);
    Publish();
}

// A unit's update ended early: its outcome is recorded with what a person can
// act on, and its words kept for the run's end. One at a time, that end is
// now; side by side, the units at work finish first and no further unit
// starts.
void UpdateEngine::EndWithFailure (UnitJob& job, const std::string& device, const std::string& reason, Ended how)
{
    // Past the erase the unit's own firmware is gone: it starts its factory
    // firmware after a power-cycle, whatever it reports until then.
    const bool firmwareGone = job.state == EngineState::Programming || job.state == EngineState::Finalising;
    const bool wasErasing = job.state == EngineState::Erasing;
    const PlannedUnit& failed = plan.Units()[job.at];
    if (firmwareGone)
    {
        withoutFirmware.insert (failed.uid);
        standings[failed.uid] = { UnitStanding::Kind::WithoutFirmware, {} };
    }
    // The journal keeps what a person can act on.
    SettleJob (job, UnitOutcome::Failed, LeftReason::None, reason);
    FailureWords::Failure failure;
    failure.uid = failed.uid;
    failure.reason = reason;
    failure.stage = firmwareGone ? FailureWords::Stage::Written
                                 : (wasErasing ? FailureWords::Stage::Erasing : FailureWords::Stage::BeforeWriting);
    failure.unitGone = how == Ended::UnitGone;
    failure.stoppedByUser = how == Ended::ByTheUser;
    if (updateMode == UpdateMode::File)
        failure.fileName = fileName;
    const FailureWords::Words words = FailureWords::For (failure);
    kept.failures.push_back (failure);
    EndJob (job);

    failedDevice = failedRun ? failedDevice : device;
    failedStatus += (failedStatus.empty() ? "" : " ") + words.status;
    if (failedAdvice.find (words.advice) == std::string::npos)
        failedAdvice += (failedAdvice.empty() ? "" : " ") + words.advice;
    fileRunLeftWithoutFirmware = fileRunLeftWithoutFirmware || (updateMode == UpdateMode::File && firmwareGone);
    failedRun = true;
}

// The run that failed ends once no unit is at work: on the status line which
// units failed and what happened, below it what they are left with and what
// to do; the units let go. A rescan follows at once, so that the summary
// offers UPDATE again as soon as a unit can be updated; the words stay on
// screen until the user starts something new.
void UpdateEngine::EndFailedRun()
{
    engineState = EngineState::Idle;
    for (auto& job : jobs)
        EndJob (*job);
    jobs.clear();
    held = false;
    view.unitsAtWork.clear();
    sleepGuard.reset();
    view.version.text.clear();
    if (HexImage* image = ImageOfTheMode())
        image->Rewind();
    client->ReleaseUnit();

    SetButton (false, false);
    progress = 1.0;
    view.progressVisible = false;
    view.busy = false;
    view.device = { failedDevice, true };
    // The units the run passed over (held, gone, without an image) keep
    // their reasons beside the failure: what to do differs for each.
    kept.failure = failedStatus;
    kept.planProblems = true;
    if (fileRunLeftWithoutFirmware)
    {
        // The file did not take and the unit has lost its own firmware: the
        // way back, the carried firmware, is offered at once (a unit takes a
        // new erase without a power-cycle). The file can be chosen again.
        updateMode = UpdateMode::Standard;
        view.info = { InstalledVersionText(), true };
    }
    view.status = { KeptStatus (false), true };
    view.message = { KeptAdvice(), true };
    rescanRequested = true;
    failedRun = false;
    presenter.RunEnded (plan);
}

void UpdateEngine::Abandon()
{
    switch (engineState)
    {
        case EngineState::Idle: return;
        case EngineState::Paused:
        case EngineState::Examining:
            // No unit is at work: the run ends with the units done so far.
            if (jobs.empty())
            {
                EndRun (RunKind::Update);
                break;
            }
            [[fallthrough]];
        case EngineState::Finalising:
        case EngineState::Erasing:
        case EngineState::Programming:
            // A unit being erased or programmed stops; one that finalises
            // has all its data and commits it: "stopped" would be untrue, so
            // the run ends when it is done.
            stopAfterUnit = true;
            for (auto& job : jobs)
                if (! job->ended && (job->state == EngineState::Erasing || job->state == EngineState::Programming))
                    EndWithFailure (*job, SideBySide() ? plan.Units()[job->at].uid : view.device.text, "stopped by the user",
                                    Ended::ByTheUser);
            FollowJobs();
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

// The status line while units are at work: their stage, or, once the run is
// to end after them, what the user waits for ("Quitting once VRX-A008-0001
// and VRX-A008-0002 are done.").
std::string UpdateEngine::StageText (const std::string& stage) const
{
    if (! stopAfterUnit)
        return stage;
    const std::vector<std::string> atWork = UnitsAtWork();
    if (atWork.size() <= 1)
        return "Quitting once " + (atWork.empty() ? view.unit : atWork.front()) + " is done.";
    return "Quitting once " + ListedWithAnd (atWork) + " are done.";
}

HexImage* UpdateEngine::ImageOfTheMode() const
{
    return updateMode == UpdateMode::File ? fileImage.get() : embeddedImage.get();
}
