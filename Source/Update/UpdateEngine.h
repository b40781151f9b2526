#pragma once

// The update engine: brings the units of a run through erase, programming and
// finalise, one after another or up to `Jobs()` side by side, and words the
// unit list between runs. It is not a thread: its owner calls Tick (every
// 100 ms, or as soon as a unit may be ready again while it is programmed),
// and each tick does at most one step for each unit being worked on. Each
// unit at work is a job of its own: its connection, its reader of the image,
// its state and its bounds, measured on the engine's clock, not in ticks. It
// reaches units only through the update client and tells its presenter what
// to show.
//
// A run works on a plan fixed when it starts (the units listed then, in
// order; in the file and factory-reset modes the first one only). Rescans
// during the run change the client's list, never the plan. Every unit of the
// plan ends with an outcome; a failure lets the units at work finish, starts
// no further one, and stays on the status line until the user starts
// something new. No unit stays open once its job has ended.

#include "Firmware/HexImage.h"
#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/Package/PackageFit.h"
#include "Firmware/UpdateMode.h"
#include "Platform/SleepGuard.h"
#include "UnitAccess/UnitConnection.h"
#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/FailureWords.h"
#include "Update/RunPlan.h"
#include "Update/ScanSummary.h"
#include "Update/UpdateJournal.h"
#include "Update/UpdatePresenter.h"
#include "Update/UpdateView.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Where the engine stands with the unit it works on (with several side by
// side: Programming while any is programmed, else Erasing while any is
// erased, else Finalising).
enum class EngineState : int32_t
{
    Idle = 0,          // no unit is being worked on
    Erasing = 1,       // the erase was started and is being polled
    Programming = 2,   // blocks are being written
    Finalising = 3,    // the unit checks and commits its image; its status is polled
    Paused = 4,        // between two units of a run, held by the owner (the user is asked whether to quit)
    Examining = 5      // a run opens and reads its next unit; nothing is written yet
};

class UpdateEngine final
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Asked right before each unit of a run is erased: false holds the run
    // (Paused) before that unit, and it is asked again on every tick.
    using UnitGate = std::function<bool()>;

    // The tick period the owner keeps.
    static constexpr std::chrono::milliseconds tickPeriod { 100 };

    // The unit may stay not ready for 10 s; a programming step after that
    // ends the update. At the window's pace that is the 101st tick in a row.
    static constexpr std::chrono::seconds notReadyLimit { 10 };

    // A real erase takes seconds; five minutes without "erase done" is a unit
    // that will not finish.
    static constexpr std::chrono::seconds eraseLimit { 300 };

    // The time a unit has to finalise, measured on the clock.
    static constexpr std::chrono::seconds finaliseBudget { 50 };

    // While the unit service cannot be reached it is asked again this often.
    static constexpr std::chrono::seconds serviceRetryInterval { 1 };

    // `clock` measures the finalise budget; tests pass one they move.
    UpdateEngine (std::unique_ptr<Halvo_VRX_UpdateClientLibrary> client, UpdatePresenter& presenter, Clock clock = {});
    ~UpdateEngine();

    // The journal of updates the engine records every unit's update in and
    // asks what it knows of each unit (not owned; set before Initialize).
    // Without one the engine knows only what this session and the units say.
    void SetJournal (UpdateJournal* updateJournal) { journal = updateJournal; }
    UpdateJournal* Journal() const noexcept { return journal; }

    // Initialises the client, whose first scan brings the first summary.
    void Initialize();

    // The UPDATE button: fixes the plan and starts its first unit that needs
    // work. With `onlyUid`, the plan is that one listed unit (none when it is
    // not listed). With `confirmedMode`, the mode the user saw and confirmed:
    // when another mode is in force by now nothing starts, and the status
    // line says so. With `reinstall`, units awaiting their power-cycle get
    // the firmware again; otherwise they are left.
    void StartUpdates (const std::string& onlyUid = {}, std::optional<UpdateMode> confirmedMode = {}, bool reinstall = false);

    // The plan UPDATE would make now, as data: the units it works on (with
    // `onlyUid` that one; in the file and factory-reset modes the one chosen)
    // and for each what it does, with which image, or why it is left. The
    // run starts from it and the dry run says it; at each unit's turn the
    // unit is read again and judged by the same rule.
    RunPlan PlanRun (const std::string& onlyUid, bool reinstall) const;

    // One step of the run, every 100 ms; also the rescan a unit in use asks
    // for, and the next try of a unit service that could not be reached.
    void Tick();

    // Words the client's unit list; while a unit is worked on it changes
    // nothing.
    void ShowScanSummary();

    // The menu's commands. Each is refused, returning false, while a unit is
    // worked on: the mode and the image of a run stay fixed until it ends.
    bool SetUpdateMode (UpdateMode mode);
    // Back to the standard update from any other mode.
    bool SelectStandard();
    bool SelectTb3Upgrade();
    bool SelectFactoryReset();
    // The unit the file and factory-reset modes work on, by UID.
    bool ChooseUnit (const std::string& uid);
    // That unit: the one chosen if it is listed, else the first listed; empty
    // when no unit is listed.
    std::string OneUnit() const;

    // A HEX file for the next run. A valid one is armed (the file mode); a bad
    // one is named with what is wrong with it and leaves nothing to program.
    // An empty path (a cancelled dialog) changes nothing.
    bool ChooseFile (const std::string& path);
    bool ReplaceFileImage (std::unique_ptr<HexImage> image);
    // A valid file is armed for the file mode.
    bool FileIsReady() const { return HasValidFileImage(); }
    // The package the chosen file is, once opened and checked; null for a
    // plain HEX file.
    const FirmwarePackage* FilePackage() const { return filePackage.get(); }
    // The same, shared with the window's snapshots (it never changes once opened).
    std::shared_ptr<const FirmwarePackage> SharedFilePackage() const { return filePackage; }
    // A package older than what the unit runs may be installed (asked for
    // once, for the next run).
    void AllowOlderFile (bool allow) { allowOlderFile = allow; }

    // The one check of the chosen file against a unit, made right before it
    // is erased and by the dry run and the question alike: a package must
    // fit the unit (device-id, hardware revision, or the 0xA1xx kind an
    // 0xA0xx unit becomes) and not be older than what it runs unless that was
    // allowed; a unit that runs its version already is up to date unless a
    // reinstall was asked. A plain HEX file says nothing of its units, so it
    // fits any (the question says so).
    PackageFit CheckFileForUnit (const UnitRecord& unit, UnitStanding::Kind kind, bool reinstalling) const;
    // The file chosen last, without its folder.
    const std::string& FileName() const noexcept { return fileName; }
    // What a unit of a run in the current mode is given, as the journal's
    // started line records it: the carried version, the chosen file (and
    // what its package says), or the factory default.
    ImageToInstall ImageToGive() const;

    // Ends the run where it stands, for a program told twice to stop: a unit
    // being erased or programmed fails ("stopped by the user"); a unit that
    // finalises has all its data and commits it, so the run ends when it has
    // (the owner goes on ticking while InRun()).
    void Abandon();

    // Ends the run as soon as no unit is being written: at once between
    // units, else when the unit at work has finished or failed. For a quit
    // the user confirmed while a unit was at work.
    void StopAfterCurrentUnit();

    // True in the states in which a unit is erased, programmed or finalised:
    // stopping then could leave it without firmware. Not while a run is
    // paused between units or examines its next one.
    static constexpr bool WritesUnit (EngineState state) noexcept
    {
        return state == EngineState::Erasing || state == EngineState::Programming || state == EngineState::Finalising;
    }
    bool IsUpdatingUnit() const noexcept { return WritesUnit (engineState); }

    // A run is under way, from UPDATE to its end, between its units too.
    bool InRun() const noexcept { return engineState != EngineState::Idle; }

    // The owner's say on whether a unit may be erased now (see UnitGate);
    // without one every unit may.
    void SetUnitGate (UnitGate gate) { unitGate = std::move (gate); }

    EngineState State() const noexcept { return engineState; }

    // How many units a run works on at once, from the next run on: 1 (the
    // default) one after another in the plan's order; more, side by side,
    // each started as soon as a place is free, in the plan's order.
    void SetJobs (size_t jobs) { jobLimit = jobs < 1 ? 1 : jobs; }
    // Every unit of a run at once: the window's "Update Side by Side".
    static constexpr size_t allAtOnce = 64;
    size_t Jobs() const noexcept { return jobLimit; }
    // The units being erased, programmed or finalised now, in the plan's order.
    std::vector<std::string> UnitsAtWork() const;

    // While idle, how long until the engine has something to do on its own:
    // a rescan it asked for is due at the next tick, a retry of the unit
    // service when its second is up, a unit that has not answered when its
    // half second is. Otherwise nothing happens until a unit arrives or goes,
    // or a command comes, and `longestIdleWait` is given: an idle window
    // wakes its worker only this often.
    std::chrono::steady_clock::duration IdleTickDueIn() const;
    static constexpr std::chrono::seconds longestIdleWait { 5 };

    // While idle the journal is looked at this often (one stat of its file):
    // when another program recorded something of a unit, the units are
    // scanned again and the summary follows, and what was said before goes.
    static constexpr std::chrono::seconds journalLookInterval { 1 };

    // A unit that has not answered is asked again this often, and counts as
    // not answering (a power-cycle is asked for) once it has not answered for
    // `answerBound`: longer than the slowest unit the platform still waits
    // for takes to answer a whole probe (five calls of up to 2 s each), and
    // some thirty scans.
    static constexpr std::chrono::milliseconds answerRetryInterval { 500 };
    static constexpr std::chrono::seconds answerBound { 15 };
    // The unit has not answered for `answerBound` (by UID), as the last
    // summary judged it: what the summary says and these agree until the
    // next one, however much time passes between.
    bool AnswerOverdue (const std::string& uid) const;
    // A unit has not answered yet and the last summary still waited for it.
    bool AwaitsAnswers() const;
    UpdateMode Mode() const noexcept { return updateMode; }
    const UpdateView& View() const noexcept { return view; }
    const RunPlan& Plan() const noexcept { return plan; }
    // What is known of each listed unit beyond its version (by UID), as of
    // the last scan and the units settled since.
    const UnitStandings& Standings() const noexcept { return standings; }
    Halvo_VRX_UpdateClientLibrary& Client() { return *client; }

    // "Installs FW version 2.0.1 (build 3)"
    static std::string InstalledVersionText();

    // On the panel's quiet line while a run is under way, when the machine
    // could not be kept awake.
    static constexpr const char* mayNotStayAwake = "This computer may sleep during the update: keep it awake.";

private:
    friend class UpdateEngineTestAccess;

    static void OnClientEvent (void* context, int event, int reserved);
    void ScanFinished();
    UnitStanding JudgeStanding (const UnitRecord& unit);

    // One unit at work: its own connection, reader of the image, state,
    // clocks and bounds.
    struct UnitJob
    {
        size_t at = 0;                               // its unit's place in the plan
        EngineState state = EngineState::Erasing;
        std::unique_ptr<UnitConnection> unit;
        std::unique_ptr<UnitClaim> claim;            // held until its outcome is recorded
        std::unique_ptr<HexImage> image;             // its own reader, at its own place
        uint8_t* transferBuffer = nullptr;           // the connection's, not owned
        uint32_t transferSize = 0;
        bool notReady = false;                       // not ready on the last programming step
        std::chrono::steady_clock::time_point notReadySince;
        bool readinessUnread = false;                // the last readiness read failed
        std::chrono::steady_clock::time_point turnStarted;
        std::chrono::steady_clock::time_point eraseStarted;
        std::chrono::steady_clock::time_point finaliseDeadline;
        double progress = 0.0;
        uint64_t bytesSent = 0;
        // Side by side: when its last block went, and how long the unit then
        // took to read ready, so that it is not asked long before it can be.
        std::chrono::steady_clock::time_point lastBlockSent;
        std::chrono::steady_clock::duration busyAfterBlock { 0 };
        bool readySinceBlock = true;
        bool ended = false;                          // its outcome is recorded; it goes at the end of the tick
    };

    // The steps (UpdateEngineSteps.cpp).
    enum class Examined { Started, Left, Held };
    bool StartNextUnit();
    Examined ExamineUnit (PlannedUnit& unit);
    bool MayStartUnit() const { return ! unitGate || unitGate(); }
    bool ShouldStartUnit (PlannedUnit& unit, UnitConnection& connection);
    std::unique_ptr<UnitConnection> OpenConnection (io_service_t service);
    UnitStanding::Kind StandingKindOf (const std::string& uid) const;
    void StartUnit (std::unique_ptr<UnitConnection> connection);
    void TickJob (UnitJob& job);
    void TickErasing (UnitJob& job);
    void TickProgramming (UnitJob& job);
    void BeginFinalise (UnitJob& job);
    void TickFinalising (UnitJob& job);
    void EndJob (UnitJob& job);
    void DropEndedJobs();
    void FollowJobs();
    void ShowJobs();
    std::string DeviceLineOf (UnitJob& job);
    bool SideBySide() const noexcept { return runJobs > 1; }
    void ContinueRun();
    enum class RunKind { Update, Reset };
    void EndRun (RunKind kind);
    void EndWithNothingStarted();
    // A unit of the plan was held by another application at its turn.
    bool AnyUnitHeld() const;
    // `reason`: the failure in words for the journal and the command line,
    // when the status line's are too short to act on.
    // How a unit's update ended early: the unit failed, it went away, or the
    // user stopped it.
    enum class Ended
    {
        UnitFailed,
        UnitGone,
        ByTheUser,
    };
    void EndWithFailure (UnitJob& job, const std::string& device, const std::string& reason, Ended how = Ended::UnitFailed);
    void EndFailedRun();
    // `detail`: the words, when the reason's own (ReasonWords) are not enough.
    void Settle (PlannedUnit& unit, UnitOutcome outcome, LeftReason reason, std::string detail = {});
    void SettleJob (UnitJob& job, UnitOutcome outcome, LeftReason reason, std::string detail = {});
    HexImage* ImageOfTheMode() const;
    std::string StageText (const std::string& stage) const;
    bool HasValidFileImage() const { return fileImage != nullptr && fileImage->IsValid(); }

    void ClearKeptProblem();
    void SetButton (bool enabled, bool visible);
    void Publish();

    std::unique_ptr<Halvo_VRX_UpdateClientLibrary> client;
    UpdatePresenter& presenter;
    const Clock now;

    UpdateView view;
    bool destroying = false;

    EngineState engineState = EngineState::Idle;
    UpdateMode updateMode = UpdateMode::Standard;
    uint32_t unitsDone = 0;            // units finalised or reset in the current run
    uint32_t unitsExamined = 0;        // units of the plan looked at in the current run
    size_t currentUnit = 0;            // the plan's next unit to examine; at or past its end is the end
    RunPlan plan;
    std::chrono::steady_clock::time_point turnStarted;   // of the unit being examined
    // One job a unit at work, in the plan's order.
    std::vector<std::unique_ptr<UnitJob>> jobs;
    size_t jobLimit = 1;               // for the next run
    size_t runJobs = 1;                // for the run under way
    bool held = false;                 // the owner holds the run before its next unit
    // The run's failures so far: it ends with their words once no unit is at work.
    bool failedRun = false;
    std::string failedDevice;
    std::string failedStatus;
    std::string failedAdvice;
    bool fileRunLeftWithoutFirmware = false;
    bool bufferReady = false;          // the one connected unit's transfer buffer was obtained
    uint32_t unitFirmwareVersion = 0;
    uint32_t unitSecondaryVersion = 0;
    double progress = 0.0;             // of the run's units at work, 0 to 1
    // The embedded image loaded last and the text it was loaded from: units
    // that take the same image share it, each with a reader of its own.
    std::unique_ptr<HexImage> embeddedImage;
    const char* embeddedText = nullptr;
    std::unique_ptr<HexImage> fileImage;
    std::shared_ptr<const FirmwarePackage> filePackage;   // the chosen file, when it is a package (its image in fileImage)
    bool allowOlderFile = false;
    std::string fileName;              // of the file chosen last, without its folder
    std::string filePath;              // the same with its folder
    std::string chosenUnit;            // the unit chosen for the file and factory-reset modes
    bool rescanRequested = false;
    UnitGate unitGate;
    bool stopAfterUnit = false;        // end the run once the unit at work is done (a quit, or a second stop)
    bool serviceRetryPending = false;  // the last scan could not reach the unit service
    std::chrono::steady_clock::time_point serviceRetryDue;
    std::chrono::steady_clock::time_point journalLookDue;   // the next look at the journal while idle
    void LookAtJournal();
    bool answerRetryPending = false;   // a unit of the last scan has not answered
    std::chrono::steady_clock::time_point answerRetryDue;
    // Since when each unit that has not answered has not (by UID).
    std::map<std::string, std::chrono::steady_clock::time_point> unansweredSince;
    std::set<std::string> OverdueUnits() const;
    std::set<std::string> judgedOverdue;   // the overdue units as the last summary counted them
    // A unit that has not answered since `unansweredFrom` has not for `answerBound`.
    bool Overdue (std::chrono::steady_clock::time_point unansweredFrom) const;
    // At the end of a run: units that have not answered are asked again.
    void AskUnansweredAgain();

    // Units a failed update left erased or half written in this session (by
    // UID): they get the carried firmware from the standard update whatever
    // version they still report, until one of them is updated.
    std::set<std::string> withoutFirmware;
    UnitStandings standings;
    UpdateJournal* journal = nullptr;
    // The claim of the unit the run examines, held from before its last
    // check until its job takes it (or its outcome is recorded).
    std::unique_ptr<UnitClaim> unitClaim;
    bool reinstall = false;            // the run gives units awaiting their power-cycle the firmware again
    bool namedRun = false;             // the run was asked for one unit by name
    std::string checkedWords;          // what the last scan found of units seen after their power-cycle, said once

    // What the last run left to say and the advice that goes with it. The
    // summaries that follow keep it beside them until the user starts
    // something new, each part while it holds: a failure's own words stay,
    // a unit's reason goes with the scan that proves it wrong.
    struct KeptWords
    {
        std::string runCount;        // "1 of 2 units updated.": the status line's, once a summary has the device line
        std::string failure;         // a failure's own words
        std::vector<FailureWords::Failure> failures;   // ...and the failures, whose advice follows their units
        bool planProblems = false;   // the units of the last plan that were not updated, and why
        std::string other;           // a file installed; units seen running again after their power-cycle
        bool seenRunningOnly = false;  // `other` says only what units seen after their power-cycle run now
        std::string advice;          // the run's request to power-cycle the units it wrote
    };
    KeptWords kept;
    // The kept words as the units are listed now; with the run's count when
    // a summary has taken the device line.
    std::string KeptStatus (bool withRunCount) const;
    std::string KeptAdvice() const;
    // A scan has listed the units since the last run started: what it lists
    // is newer than what the run found.
    bool scannedSinceRun = true;
    void OfferIfAUnitCanBeUpdated();
    // `overdue`: the units that have not answered for too long.
    ScanSummary SummaryOfTheList (const std::set<std::string>& overdue) const;

    // Keeps the machine awake from the start of a unit until the engine is
    // idle at the end of the run.
    std::unique_ptr<SleepGuard> sleepGuard;
};
