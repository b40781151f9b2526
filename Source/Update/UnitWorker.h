#pragma once

// The unit worker: one thread that owns the update client and the update
// engine. Every call to a unit, scans included, runs on it, so no unit can
// hold up the thread that asks for work (the window's message thread, say).
// That thread posts commands, which run on the worker in the order posted,
// and reads the snapshot the worker publishes after every change. The
// client's arrival and removal notifications are sources on the worker's
// run loop and run between its steps, in the order they come.
//
// The worker ticks the engine at the unit's own pace: while a unit is
// programmed it asks again 1 ms after each step, so the next block goes as
// soon as the unit reports ready; while it erases or finalises every 10 ms;
// between two units every 100 ms; idle only when the engine has something to
// do of its own (a rescan it asked for, a retry of the unit service, a unit
// that has not answered), else every `UpdateEngine::longestIdleWait` (5 s). `Pace::OneBlockPerTick` keeps every step at 100 ms.
// Between steps it waits on its run loop (a notification or a command ends
// the wait: a command signals the worker's own version-0 source), never on a
// spin.
//
// Snapshots that differ from the last one only in the progress are
// published at most once a frame.

#include "Update/UpdateEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class UnitWorker final
{
public:
    enum class Pace
    {
        UnitSpeed,         // the next block as soon as the unit is ready for it
        OneBlockPerTick,   // every step at 100 ms, for a unit that needs it
        WhenTold           // no step of its own: each step is a command (tests that step time)
    };

    // A run as it ended: its plan with every unit's outcome (without the
    // plan's handles, which stay the worker's), and what the engine showed
    // at that moment, before any later scan worded the list again.
    struct EndedRun
    {
        RunPlan plan;
        UpdateView view;
    };

    // What other threads may know of the engine, as of its last change.
    struct Snapshot
    {
        UpdateView view;
        EngineState state = EngineState::Idle;
        UpdateMode mode = UpdateMode::Standard;
        bool fileReady = false;
        std::string fileName;            // the file chosen last, without its folder
        std::shared_ptr<const FirmwarePackage> filePackage;   // what it is, when it is a package
        std::string oneUnit;             // the unit the file and factory-reset modes work on
        std::vector<UnitRecord> units;   // the last scan's; their handles are the worker's
        UnitStandings standings;         // what is known of them beyond their versions
        std::string scanProblem;         // why the last scan could not ask for the units; empty when it could
        std::set<std::string> overdue;   // units (UIDs) that have not answered for UpdateEngine::answerBound
        bool awaitsAnswers = false;      // a unit has not answered yet and is still waited for
        std::shared_ptr<const EndedRun> lastRun;   // the last run that ended; null before the first

        // A unit is erased, programmed or finalised.
        bool UpdatingUnit() const noexcept { return UpdateEngine::WritesUnit (state); }
        // A run is under way, between its units too.
        bool InRun() const noexcept { return state != EngineState::Idle; }
    };

    using ClientFactory = std::function<std::unique_ptr<Halvo_VRX_UpdateClientLibrary>()>;
    using Command = std::function<void (UpdateEngine&)>;
    using Clock = UpdateEngine::Clock;
    // Makes the journal of updates, on the worker (reading it takes a few
    // milliseconds at most, which no window should wait for).
    using JournalFactory = std::function<std::unique_ptr<UpdateJournal>()>;

    // Called on the worker thread; each must return at once.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Latest() has something new.
        virtual void SnapshotChanged() = 0;
        // A run ended, with every unit's outcome.
        virtual void RunEnded (const RunPlan& plan) = 0;
    };

    // Starts the thread, which makes the client (its notifications armed on
    // the worker's run loop), initialises it and scans. `clock` is the
    // engine's.
    UnitWorker (ClientFactory makeClient, Listener& listener, Pace pace = Pace::UnitSpeed, Clock clock = {},
                JournalFactory makeJournal = {});

    // Ends the thread after the step under way; the engine and the client go
    // with it, on the worker, letting go of the unit they hold.
    ~UnitWorker();

    UnitWorker (const UnitWorker&) = delete;
    UnitWorker& operator= (const UnitWorker&) = delete;

    // Runs `command` on the worker after those posted before it; from any thread.
    void Post (Command command);

    // The same, and waits until it has run and what it changed is published;
    // from any thread but the worker's.
    void Call (const Command& command);

    // The snapshot as last published; from any thread.
    Snapshot Latest() const;

    // True from Post until the command has run and its snapshot is published.
    bool HasPendingCommands() const noexcept { return pendingCommands.load() > 0; }

    // The program is asked to quit; from any thread. From now on the engine
    // erases no further unit (a run waits before its next one) until
    // ResumeRuns. True when a run has begun writing units and has not ended:
    // a unit is at work, or the run waits between two. This is decided
    // together with the engine's own check before each unit, so no unit can
    // start between the answer and the hold.
    bool HoldRunsForQuit();
    // The quit was declined: a held run goes on.
    void ResumeRuns();
    // The quit was confirmed: the run ends as soon as no unit is being
    // written (at once between units), and no other starts.
    void EndRunForQuit();

    // The end of the program waits for the unit at work as long as the
    // worker comes back from each step; a step (a few calls to a unit) that
    // has not come back after this long is a call stuck in the driver. It is
    // longer than anything the program still waits for on a unit that
    // answers: a call on Linux gives up after 2 s, a probe after 3 s, and a
    // unit is "not answering" after `UpdateEngine::answerBound`, which is
    // this bound. A session that ends (a logout) gives a program more.
    static constexpr std::chrono::seconds stuckBound = UpdateEngine::answerBound;

    // What the end of the program came to.
    struct Ending
    {
        bool runUnderWay = false; // a run was under way when the end began, between its units too
        std::string unitAtWork;   // the unit being erased, programmed or finalised then; else empty
        // The worker did not come back from a step within the bound: its
        // thread is left in its call, the journal takes nothing more from
        // it (a unit it had started stays recorded as interrupted), and the
        // process must end at once, without destroying the worker.
        bool stuck = false;
        // The last run, as it ended: its mode and file, and each unit's
        // UID and outcome, in the plan's order.
        UpdateMode mode = UpdateMode::Standard;
        std::string fileName;
        std::vector<std::pair<std::string, UnitOutcome>> units;
        UpdateView view;          // the last view published
    };

    // Ends the worker for the end of the program, whatever ends it: the run
    // under way ends as a confirmed quit ends it (the unit at work finishes
    // or fails and is recorded, no other unit starts), then the thread ends
    // and is joined. Gives up on a step that goes on for `bound` (see
    // Ending::stuck). From any thread but the worker's; once.
    Ending Finish (std::chrono::steady_clock::duration bound = stuckBound);

    // How long the worker has been in the step under way; zero while it
    // waits for work.
    std::chrono::steady_clock::duration BusyFor() const;

    static constexpr std::chrono::milliseconds programmingPace { 1 };
    static constexpr std::chrono::milliseconds busyPace { 10 };
    static constexpr std::chrono::milliseconds frame { 16 };

private:
    class EnginePresenter;
    class SealableJournal;

    void Run (const ClientFactory& makeClient);
    void RunCommands();
    void Step();
    std::chrono::steady_clock::duration NextStepIn() const;
    // Publishes the engine's state when it changed; a change of the progress
    // alone waits for the next frame unless `whatCommandsChanged`.
    void Publish (bool whatCommandsChanged);
    void Wake();
    void WaitOnRunLoop (std::chrono::steady_clock::duration time);
    void Enqueue (Command command, std::promise<void>* done);
    // The engine's gate: may a unit be erased now?
    bool MayStartUnit();

    Listener& listener;
    const Pace pace;
    const Clock clock;

    mutable std::mutex lock;          // guards what follows, up to the thread
    struct Posted
    {
        Command command;
        std::promise<void>* done = nullptr;   // a caller waiting for it (Call)
    };
    std::deque<Posted> commands;
    Snapshot latest;
    CFRunLoopRef runLoop = nullptr;   // the worker's, while it runs
    CFRunLoopSourceRef wakeSource = nullptr;   // on runLoop, signalled by Wake
    bool wakeRequested = false;       // for a loop without sources, which waits on `woken`
    std::condition_variable woken;
    bool stopping = false;
    bool runsHeld = false;            // a quit is asked about or under way: no unit may start
    bool unitsWritten = false;        // the run under way has started writing a unit

    std::atomic<int> pendingCommands { 0 };

    // The end of the program: what the last run came to, the thread's own
    // end, and since when the step under way has run (0 while it waits).
    std::condition_variable changed;   // a snapshot was published, a run ended, the thread ended
    Ending lastRun;                     // its mode, file and units
    bool finished = false;              // the thread has left its loop and let everything go
    std::atomic<int64_t> busySince { 0 };   // steady clock ticks
    void MarkBusy (bool busy);

    // The worker's own, touched by no other thread.
    std::shared_ptr<const EndedRun> endedRun;   // published with the next snapshot
    std::unique_ptr<EnginePresenter> presenter;
    std::unique_ptr<SealableJournal> journal;   // outlives the engine that records in it
    std::unique_ptr<UpdateEngine> engine;
    std::chrono::steady_clock::time_point nextStep;
    std::chrono::steady_clock::time_point lastPublished;
    bool publishDue = false;          // a progress-only change waits for the next frame

    std::thread thread;
};
