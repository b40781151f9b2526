#include "Update/UnitWorker.h"

#include "Platform/IOKit.h"

#include <algorithm>
#include <future>

namespace
{
using SteadyClock = std::chrono::steady_clock;

// The worker's own source does nothing when it performs: that it performed
// ends the run loop's wait, and the worker then looks at its commands.
void NothingToPerform (void*) {}

bool SameUnits (const std::vector<UnitRecord>& a, const std::vector<UnitRecord>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const UnitRecord& x, const UnitRecord& y) {
        return x.service == y.service && x.status == y.status && x.firmwareVersion == y.firmwareVersion
               && x.deviceId == y.deviceId && x.hardwareRevision == y.hardwareRevision
               && x.pendingRestart == y.pendingRestart && std::string (x.uid) == std::string (y.uid);
    });
}

bool SameStandings (const UnitStandings& a, const UnitStandings& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) {
        return x.first == y.first && x.second.kind == y.second.kind && x.second.since == y.second.since;
    });
}

// Everything but the progress is the same.
bool OnlyProgressDiffers (const UnitWorker::Snapshot& a, const UnitWorker::Snapshot& b)
{
    UpdateView withoutProgress = b.view;
    withoutProgress.progress = a.view.progress;
    withoutProgress.bytesSent = a.view.bytesSent;
    // Units side by side: their own bars move as the whole run's does.
    if (withoutProgress.unitsAtWork.size() == a.view.unitsAtWork.size())
        for (size_t i = 0; i < withoutProgress.unitsAtWork.size(); ++i)
            withoutProgress.unitsAtWork[i].progress = a.view.unitsAtWork[i].progress;
    return withoutProgress == a.view && a.state == b.state && a.mode == b.mode && a.fileReady == b.fileReady
           && a.fileName == b.fileName && a.filePackage == b.filePackage && a.oneUnit == b.oneUnit && SameUnits (a.units, b.units)
           && SameStandings (a.standings, b.standings) && a.scanProblem == b.scanProblem && a.overdue == b.overdue
           && a.awaitsAnswers == b.awaitsAnswers && a.lastRun == b.lastRun;
}
}

// What the engine shows and the runs it ends reach the worker, on the worker.
class UnitWorker::EnginePresenter final : public UpdatePresenter
{
public:
    explicit EnginePresenter (UnitWorker& owner) : worker (owner) {}

    void Show (const UpdateView&) override { worker.Publish (false); }
    void RunEnded (const RunPlan& plan) override
    {
        {
            const std::lock_guard<std::mutex> guard (worker.lock);
            worker.unitsWritten = false;
            worker.lastRun.mode = plan.mode;
            worker.lastRun.fileName = plan.fileName;
            worker.lastRun.units.clear();
            for (const PlannedUnit& unit : plan.Units())
                worker.lastRun.units.emplace_back (unit.uid, unit.outcome);
        }
        // The engine has said all it says of the run by now; the next
        // snapshot carries it.
        worker.endedRun = std::make_shared<const EndedRun> (
            EndedRun { plan.Record(), worker.engine != nullptr ? worker.engine->View() : UpdateView {} });
        worker.listener.RunEnded (plan);
    }

private:
    UnitWorker& worker;
};

// The worker's journal: once the end of the program has given up on a
// worker stuck in a call, nothing the worker might still do reaches it, so
// that what it says of the unit at work (interrupted) stays.
class UnitWorker::SealableJournal final : public UpdateJournal
{
public:
    explicit SealableJournal (std::unique_ptr<UpdateJournal> journal) : inner (std::move (journal)) {}

    void Seal()
    {
        const std::lock_guard<std::mutex> guard (lock);
        sealed = true;
    }

    void Started (const RunPlan& plan, const PlannedUnit& unit, const ImageToInstall& image) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! sealed)
            inner->Started (plan, unit, image);
    }
    void Settled (const RunPlan& plan, const PlannedUnit& unit) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! sealed)
            inner->Settled (plan, unit);
    }
    void Checked (const std::string& uid, bool took, uint32_t versionSeen) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! sealed)
            inner->Checked (uid, took, versionSeen);
    }
    JournalStanding StandingOf (const std::string& uid) const override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return inner->StandingOf (uid);
    }
    JournalStanding LatestStandingOf (const std::string& uid) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return inner->LatestStandingOf (uid);
    }
    bool RereadIfChanged() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return ! sealed && inner->RereadIfChanged();
    }
    std::unique_ptr<UnitClaim> Claim (const std::string& uid) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        return inner->Claim (uid);
    }

private:
    mutable std::mutex lock;
    bool sealed = false;
    const std::unique_ptr<UpdateJournal> inner;
};

UnitWorker::UnitWorker (ClientFactory makeClient, Listener& newListener, Pace newPace, Clock engineClock,
                        JournalFactory makeJournal)
    : listener (newListener), pace (newPace), clock (std::move (engineClock))
{
    thread = std::thread ([this, makeClient = std::move (makeClient), makeJournal = std::move (makeJournal)] {
        MarkBusy (true);
        if (makeJournal)
            if (auto made = makeJournal())
            {
                auto sealable = std::make_unique<SealableJournal> (std::move (made));
                const std::lock_guard<std::mutex> guard (lock);
                journal = std::move (sealable);
            }
        Run (makeClient);
    });
}

UnitWorker::~UnitWorker()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    Wake();
    if (thread.joinable())
        thread.join();
}

void UnitWorker::MarkBusy (bool busy)
{
    busySince = busy ? std::max<int64_t> (1, SteadyClock::now().time_since_epoch().count()) : 0;
}

std::chrono::steady_clock::duration UnitWorker::BusyFor() const
{
    const int64_t since = busySince.load();
    if (since == 0)
        return {};
    return SteadyClock::now() - SteadyClock::time_point (SteadyClock::duration (since));
}

UnitWorker::Ending UnitWorker::Finish (std::chrono::steady_clock::duration bound)
{
    Ending ending;
    {
        const std::lock_guard<std::mutex> guard (lock);
        ending.runUnderWay = latest.InRun();
        if (latest.UpdatingUnit())
            ending.unitAtWork = latest.view.unit;
    }
    // No unit starts from here on; the one at work finishes or fails.
    EndRunForQuit();

    // Waits, for as long as the worker comes back from its steps, until `done`.
    const auto waitFor = [this, bound] (std::unique_lock<std::mutex>& guard, auto done) {
        while (! done())
        {
            if (BusyFor() >= bound)
                return false;
            changed.wait_for (guard, std::chrono::milliseconds (50));
        }
        return true;
    };
    std::unique_lock<std::mutex> guard (lock);
    bool cameBack = waitFor (guard, [this] { return finished || (! latest.InRun() && pendingCommands.load() == 0); });
    if (cameBack)
    {
        stopping = true;
        guard.unlock();
        Wake();
        guard.lock();
        cameBack = waitFor (guard, [this] { return finished; });
    }
    ending.mode = lastRun.mode;
    ending.fileName = lastRun.fileName;
    ending.units = lastRun.units;
    ending.view = latest.view;
    SealableJournal* const ownJournal = journal.get();
    guard.unlock();

    if (! cameBack)
    {
        ending.stuck = true;
        if (ownJournal != nullptr)
            ownJournal->Seal();
        return ending;
    }
    thread.join();
    return ending;
}

void UnitWorker::WaitOnRunLoop (std::chrono::steady_clock::duration time)
{
    // A notification performs inside the wait; a command posted signals the
    // worker's source, which ends it.
    const SInt32 result = CFRunLoopRunInMode (kCFRunLoopDefaultMode, std::chrono::duration<double> (time).count(), true);
    if (result != kCFRunLoopRunFinished)
        return;
    // A loop without sources (no source could be made) returns at once:
    // without this wait the worker would spin.
    std::unique_lock<std::mutex> guard (lock);
    woken.wait_for (guard, time, [this] { return wakeRequested; });
    wakeRequested = false;
}

void UnitWorker::Post (Command command)
{
    Enqueue (std::move (command), nullptr);
}

void UnitWorker::Call (const Command& command)
{
    std::promise<void> done;
    Enqueue ([&command] (UpdateEngine& engine) { command (engine); }, &done);
    done.get_future().wait();
}

void UnitWorker::Enqueue (Command command, std::promise<void>* done)
{
    ++pendingCommands;
    {
        const std::lock_guard<std::mutex> guard (lock);
        commands.push_back ({ std::move (command), done });
    }
    Wake();
}

UnitWorker::Snapshot UnitWorker::Latest() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return latest;
}

bool UnitWorker::HoldRunsForQuit()
{
    const std::lock_guard<std::mutex> guard (lock);
    runsHeld = true;
    return unitsWritten;
}

void UnitWorker::ResumeRuns()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        runsHeld = false;
    }
    Wake();
}

void UnitWorker::EndRunForQuit()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        runsHeld = true;
    }
    Post ([] (UpdateEngine& e) { e.StopAfterCurrentUnit(); });
}

bool UnitWorker::MayStartUnit()
{
    const std::lock_guard<std::mutex> guard (lock);
    if (runsHeld)
        return false;
    unitsWritten = true;
    return true;
}

// On a Mac a bare CFRunLoopWakeUp ends no wait: the source is signalled
// first, so that the loop has something to perform and returns.
void UnitWorker::Wake()
{
    const std::lock_guard<std::mutex> guard (lock);
    wakeRequested = true;
    woken.notify_all();
    if (runLoop != nullptr && wakeSource != nullptr)
    {
        CFRunLoopSourceSignal (wakeSource);
        CFRunLoopWakeUp (runLoop);
    }
}

void UnitWorker::Run (const ClientFactory& makeClient)
{
    CFRunLoopSourceContext context {};
    context.info = this;
    context.perform = NothingToPerform;
    CFRunLoopSourceRef source = CFRunLoopSourceCreate (kCFAllocatorDefault, 0, &context);
    if (source != nullptr)
        CFRunLoopAddSource (CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    {
        const std::lock_guard<std::mutex> guard (lock);
        runLoop = CFRunLoopGetCurrent();
        wakeSource = source;
    }

    // Made here, so that the client's notifications are on this thread's run loop.
    presenter = std::make_unique<EnginePresenter> (*this);
    engine = std::make_unique<UpdateEngine> (makeClient(), *presenter, clock);
    engine->SetUnitGate ([this] { return MayStartUnit(); });
    engine->SetJournal (journal.get());
    engine->Initialize();
    Publish (false);
    nextStep = SteadyClock::now() + NextStepIn();

    for (;;)
    {
        MarkBusy (true);
        bool commandsWaiting = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopping)
                break;
            commandsWaiting = ! commands.empty();
        }
        if (commandsWaiting)
            RunCommands();

        auto now = SteadyClock::now();
        if (now >= nextStep)
        {
            Step();
            now = SteadyClock::now();
        }
        if (publishDue && now - lastPublished >= frame)
            Publish (false);

        auto until = nextStep;
        if (publishDue)
            until = std::min (until, lastPublished + frame);
        if (until > now)
        {
            MarkBusy (false);
            WaitOnRunLoop (until - now);
        }
    }
    MarkBusy (true);

    // A run still under way ends here and is told as any other (its units
    // go into the history); the engine then lets its unit go.
    engine->Abandon();
    engine.reset();
    presenter.reset();
    {
        const std::lock_guard<std::mutex> guard (lock);
        runLoop = nullptr;
        wakeSource = nullptr;
    }
    if (source != nullptr)
    {
        CFRunLoopSourceInvalidate (source);
        CFRelease (source);
    }
    MarkBusy (false);
    {
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }
    changed.notify_all();
}

void UnitWorker::RunCommands()
{
    std::deque<Posted> batch;
    {
        const std::lock_guard<std::mutex> guard (lock);
        batch.swap (commands);
    }
    for (Posted& posted : batch)
        posted.command (*engine);

    // What the commands changed is published before they count as done, so
    // that a reader never sees neither.
    Publish (true);
    pendingCommands -= int (batch.size());
    changed.notify_all();
    for (Posted& posted : batch)
        if (posted.done != nullptr)
            posted.done->set_value();
    nextStep = std::min (nextStep, SteadyClock::now() + NextStepIn());
}

void UnitWorker::Step()
{
    engine->Tick();
    // Counted from the end of the tick, so a slow one is not followed by a burst to catch up.
    nextStep = SteadyClock::now() + NextStepIn();
}

std::chrono::steady_clock::duration UnitWorker::NextStepIn() const
{
    if (pace == Pace::OneBlockPerTick)
        return UpdateEngine::tickPeriod;
    if (pace == Pace::WhenTold)
        return std::chrono::hours (24);
    switch (engine->State())
    {
        case EngineState::Programming: return programmingPace;
        case EngineState::Erasing:
        case EngineState::Finalising: return busyPace;
        // Idle, the worker sleeps until the engine has something to do, a
        // unit's notification or a command: a window left open costs nothing.
        case EngineState::Idle: return engine->IdleTickDueIn();
        case EngineState::Paused:
        case EngineState::Examining: break;
    }
    return UpdateEngine::tickPeriod;
}

void UnitWorker::Publish (bool whatCommandsChanged)
{
    Snapshot next;
    next.view = engine->View();
    next.state = engine->State();
    next.mode = engine->Mode();
    next.fileReady = engine->FileIsReady();
    next.fileName = engine->FileName();
    next.filePackage = engine->SharedFilePackage();
    next.oneUnit = engine->OneUnit();
    next.units = engine->Client().unitList;
    next.standings = engine->Standings();
    next.scanProblem = engine->Client().scanProblem;
    for (const UnitRecord& unit : next.units)
        if (engine->AnswerOverdue (unit.uid))
            next.overdue.insert (unit.uid);
    next.awaitsAnswers = engine->AwaitsAnswers();
    next.lastRun = endedRun;

    const auto now = SteadyClock::now();
    {
        const std::lock_guard<std::mutex> guard (lock);
        const bool onlyProgress = OnlyProgressDiffers (latest, next);
        const bool unchanged = onlyProgress && next.view.progress == latest.view.progress
                               && next.view.bytesSent == latest.view.bytesSent
                               && next.view.unitsAtWork == latest.view.unitsAtWork;
        // Nothing new, or only the bar, which moves on at the next frame.
        if (! whatCommandsChanged && (unchanged || (onlyProgress && now - lastPublished < frame)))
        {
            publishDue = ! unchanged;
            return;
        }
        latest = std::move (next);
    }
    changed.notify_all();
    lastPublished = now;
    publishDue = false;
    listener.SnapshotChanged();
}
