#pragma once

// The probes of the scans, each on a thread of its own, so that the units are
// asked side by side: ten slow units take about one slow unit's time. A probe
// that has not answered by its scan's deadline goes on in the background and
// a later scan takes its answer. A unit that was slow is not waited for again:
// its last answer stands while a fresh one is asked, so that a slow unit never
// holds up the scans of the others. Units are told apart by their service,
// never by their UID: two units may answer to one.

#include "UnitAccess/UpdateClientLibrary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ProbeBoard final
{
public:
    using Clock = std::chrono::steady_clock;

    // What a probe learns of a unit: the fields of its UnitRecord a probe fills.
    struct Answer
    {
        ClientStatus status = ClientStatus::NotConnected;
        uint32_t firmwareVersion = 0;
        uint16_t hardwareRevision = 0;
        uint16_t hardwareSubRevision = 0;
        PendingRestart pendingRestart = PendingRestart::Unknown;
    };

    // Asks one unit, on the probe's own thread; gives up between its calls
    // once `cancelled` is set.
    using Probe = std::function<Answer (io_service_t service, const std::atomic<bool>& cancelled)>;

    explicit ProbeBoard (Probe probe);
    // Stops every probe between its calls and waits for them a moment; one
    // stuck in a driver call is left to end on its own.
    ~ProbeBoard();

    ProbeBoard (const ProbeBoard&) = delete;
    ProbeBoard& operator= (const ProbeBoard&) = delete;

    struct Unit
    {
        io_service_t service = 0;
    };

    // One scan's units: a probe starts for each that has none under way, and
    // the probes of the units that were not slow are waited for until
    // `deadline`. Units not in `units` are forgotten.
    void Ask (const std::vector<Unit>& units, Clock::time_point deadline);

    // The unit's latest answer; none while its first probe is under way.
    std::optional<Answer> AnswerOf (io_service_t service) const;

    // Before this program opens the unit for an update: its probe (which holds
    // the unit open) is stopped and waited for, and its answer, which the
    // update makes stale, is forgotten.
    void Release (io_service_t service);

    // How long the destructor waits for probes that are still asking.
    static constexpr std::chrono::seconds stopWait { 3 };

private:
    struct Shared;
    struct Task;
    struct Slot
    {
        io_service_t service = 0;        // the board's own reference
        std::shared_ptr<Task> running;   // the probe under way, if any
        std::optional<Answer> answer;    // the last one that came
        bool slow = false;               // its last probe outlived its scan's deadline
    };

    void Start (Slot& slot, io_service_t service);
    void Harvest();   // under the lock: takes the answers of probes that have ended
    void Finish (const std::shared_ptr<Task>& task);

    Probe probe;
    std::shared_ptr<Shared> shared;
    std::vector<Slot> slots;
    std::vector<Slot>::iterator SlotOf (io_service_t service);
    static void Forget (Slot& slot);
    std::vector<std::shared_ptr<Task>> leftovers;   // probes of units gone, still ending
    Clock::duration lastBudget {};
};
