// A program that ends (exit(), which runs the static destructors) at the
// moment its unit worker's scan waits for a slow unit, as a program does
// whose display went away: the scan then goes on in a process whose static
// objects are gone. Its end waits, after the destructors, for the scan to
// finish, as a slow end does (a window system's libraries let go). It must
// end as it asked, with status 0, never by a signal. Reached through
// VRX_UNIT_SOCKET, as the program reaches units.

#include "UnitAccess/VRX_UpdateClientInterface.h"
#include "Update/UnitWorker.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace
{
class Waiting final : public UnitWorker::Listener
{
public:
    void SnapshotChanged() override { Notify(); }
    void RunEnded (const RunPlan&) override {}

    void Notify()
    {
        const std::lock_guard<std::mutex> guard (lock);
        changed.notify_all();
    }

    template <typename Done>
    bool WaitFor (Done done)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (30), done);
    }

    std::mutex lock;
    std::condition_variable changed;
};

// Never destroyed: the end waits on it after the static destructors.
Waiting& waiting = *new Waiting;
std::atomic<bool> scanning { false };
std::atomic<bool> scanned { false };

void AfterTheDestructors()
{
    waiting.WaitFor ([] { return scanned.load(); });
}
}

int main()
{
    // Registered before anything of the platform exists, so it runs after
    // their destructors.
    std::atexit (AfterTheDestructors);
    // Never destroyed, as a program that ends with exit() leaves its objects.
    auto* worker = new UnitWorker (
        [] {
            auto client = std::make_unique<VRX_UpdateClientInterface>();
            client->SetUpNotifications();
            return std::unique_ptr<Halvo_VRX_UpdateClientLibrary> (std::move (client));
        },
        waiting);
    if (! waiting.WaitFor ([worker] { return ! worker->Latest().units.empty(); }))
        return 2;

    worker->Post ([] (UpdateEngine& engine) {
        scanning = true;
        waiting.Notify();
        engine.Client().ScanUnits();
        scanned = true;
        waiting.Notify();
    });
    if (! waiting.WaitFor ([] { return scanning.load(); }))
        return 3;
    std::exit (0);
}
