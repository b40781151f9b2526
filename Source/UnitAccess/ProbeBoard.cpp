#include "UnitAccess/ProbeBoard.h"

#include <algorithm>
#include <thread>
#include <utility>

// What the board and its probes' threads share: a probe may outlive the
// board when a driver call keeps it (see the destructor).
struct ProbeBoard::Shared
{
    std::mutex lock;
    std::condition_variable ended;
};

struct ProbeBoard::Task
{
    std::thread thread;
    std::atomic<bool> cancelled { false };
    bool done = false;                     // under Shared::lock
    Answer answer;                         // valid once done
    Clock::time_point started;
    Clock::duration took {};               // valid once done
};

ProbeBoard::ProbeBoard (Probe p) : probe (std::move (p)), shared (std::make_shared<Shared>())
{
}

ProbeBoard::~ProbeBoard()
{
    std::vector<std::shared_ptr<Task>> tasks = std::move (leftovers);
    for (Slot& slot : slots)
    {
        if (slot.running)
            tasks.push_back (slot.running);
        Forget (slot);
    }
    for (const auto& task : tasks)
        task->cancelled = true;

    std::unique_lock<std::mutex> guard (shared->lock);
    shared->ended.wait_for (guard, stopWait, [&tasks] {
        return std::all_of (tasks.begin(), tasks.end(), [] (const auto& task) { return task->done; });
    });
    guard.unlock();
    for (const auto& task : tasks)
        Finish (task);
}

// Joins a probe that has ended; one still in a driver call is let go with
// what it holds (its own reference of the service, the shared state).
void ProbeBoard::Finish (const std::shared_ptr<Task>& task)
{
    bool done = false;
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        done = task->done;
    }
    if (done)
        task->thread.join();
    else
        task->thread.detach();
}

void ProbeBoard::Start (Slot& slot, io_service_t service)
{
    auto task = std::make_shared<Task>();
    task->started = Clock::now();
    // The probe's own reference: the scan's may be released before it ends.
    IOObjectRetain (service);
    task->thread = std::thread ([task, service, run = probe, state = shared] {
        Answer answer = run (service, task->cancelled);
        IOObjectRelease (service);
        const std::lock_guard<std::mutex> guard (state->lock);
        task->answer = answer;
        task->took = Clock::now() - task->started;
        task->done = true;
        state->ended.notify_all();
    });
    slot.running = std::move (task);
}

std::vector<ProbeBoard::Slot>::iterator ProbeBoard::SlotOf (io_service_t service)
{
    return std::find_if (slots.begin(), slots.end(),
                         [service] (const Slot& slot) { return IOObjectIsEqualTo (slot.service, service); });
}

void ProbeBoard::Forget (Slot& slot)
{
    if (slot.service != 0)
        IOObjectRelease (std::exchange (slot.service, 0));
}

void ProbeBoard::Harvest()
{
    for (Slot& slot : slots)
        if (slot.running && slot.running->done)
        {
            slot.answer = slot.running->answer;
            // A unit that answers within a scan's time is waited for again.
            slot.slow = slot.running->took > lastBudget;
            slot.running->thread.join();
            slot.running.reset();
        }
    leftovers.erase (std::remove_if (leftovers.begin(), leftovers.end(),
                                     [] (const auto& task) {
                                         if (! task->done)
                                             return false;
                                         task->thread.join();
                                         return true;
                                     }),
                     leftovers.end());
}

void ProbeBoard::Ask (const std::vector<Unit>& units, Clock::time_point deadline)
{
    lastBudget = std::max (Clock::duration (0), deadline - Clock::now());

    std::vector<Slot> kept;
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        Harvest();
        for (const Unit& unit : units)
            if (const auto found = SlotOf (unit.service); found != slots.end())
            {
                kept.push_back (std::move (*found));
                slots.erase (found);
            }
        // What is left is gone from the registry: its probe ends on its own.
        for (Slot& slot : slots)
        {
            if (slot.running)
            {
                slot.running->cancelled = true;
                leftovers.push_back (std::move (slot.running));
            }
            Forget (slot);
        }
    }
    slots = std::move (kept);

    for (const Unit& unit : units)
    {
        auto found = SlotOf (unit.service);
        if (found == slots.end())
        {
            Slot fresh;
            IOObjectRetain (unit.service);
            fresh.service = unit.service;
            slots.push_back (std::move (fresh));
            found = slots.end() - 1;
        }
        if (! found->running)
            Start (*found, unit.service);
    }

    std::unique_lock<std::mutex> guard (shared->lock);
    shared->ended.wait_until (guard, deadline, [this] {
        return std::all_of (slots.begin(), slots.end(), [] (const Slot& slot) {
            return slot.slow || ! slot.running || slot.running->done;
        });
    });
    Harvest();
    for (Slot& slot : slots)
        if (slot.running)
            slot.slow = true;
}

std::optional<ProbeBoard::Answer> ProbeBoard::AnswerOf (io_service_t service) const
{
    const auto found = std::find_if (slots.begin(), slots.end(),
                                     [service] (const Slot& slot) { return IOObjectIsEqualTo (slot.service, service); });
    return found == slots.end() ? std::nullopt : found->answer;
}

void ProbeBoard::Release (io_service_t service)
{
    const auto found = SlotOf (service);
    if (found == slots.end())
        return;
    if (const std::shared_ptr<Task> task = found->running)
    {
        task->cancelled = true;
        std::unique_lock<std::mutex> guard (shared->lock);
        const bool done = shared->ended.wait_for (guard, stopWait, [&task] { return task->done; });
        guard.unlock();
        if (! done)
        {
            // Still in a driver call: it ends on its own, and the update
            // finds the unit held until then.
            leftovers.push_back (task);
            Forget (*found);
            slots.erase (found);
            return;
        }
        task->thread.join();
    }
    Forget (*found);
    slots.erase (found);
}
