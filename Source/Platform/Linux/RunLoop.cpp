// Run loops for systems without CoreFoundation. A source is a file descriptor:
// on the JUCE message thread it is handed to JUCE's event loop, so it performs
// between other message-thread work; elsewhere PumpRunLoopSources runs it.

#include "Platform/Linux/RunLoops.h"
#include "Platform/RunLoopPump.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

// Lives inside a ThreadLoop, so the thread's end decides its lifetime and not a reference count.
struct VrxCFRunLoop final : VrxCFObject
{
    VrxCFRunLoop() : VrxCFObject (CFKind::RunLoop) { immortal = true; }
    ~VrxCFRunLoop() override
    {
        if (wakeFd >= 0)
            close (wakeFd);
    }

    // Written by CFRunLoopWakeUp, watched by PumpRunLoopSources.
    const int wakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    // `watchedByJuce` is settled when the source is added. It tells PumpRunLoopSources to leave
    // the source alone and Detach to unregister it.
    struct Entry
    {
        CFRunLoopSourceRef source;   // holds a reference
        bool watchedByJuce;
    };
    std::vector<Entry> entries;
};

// Adding and removing a source both ignore the mode they are given.
const CFStringRef kCFRunLoopDefaultMode = VrxConstantString ("kCFRunLoopDefaultMode");

namespace
{
// Every run loop, for taking a source off all of them; guards their entries.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::set<VrxCFRunLoop*>& AllLoops()
{
    static std::set<VrxCFRunLoop*> loops;
    return loops;
}

// Keeps the plain pointers in AllLoops valid: a thread's loop is listed from its first use and
// taken out, under the lock, before it is destroyed.
struct ThreadLoop
{
    ThreadLoop()
    {
        const std::lock_guard<std::mutex> guard (Lock());
        AllLoops().insert (&loop);
    }

    ~ThreadLoop()
    {
        const std::lock_guard<std::mutex> guard (Lock());
        AllLoops().erase (&loop);
        for (auto& entry : loop.entries)
            CFRelease (entry.source);
    }

    VrxCFRunLoop loop;
};

bool OnJuceMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

// The source stays alive while it performs, even if its owner goes meanwhile.
void Perform (CFRunLoopSourceRef source)
{
    CFRetain (source);
    // A copy, so the action can finish even if it clears the source's `perform`, as destroying a
    // notification port does.
    if (const auto action = source->perform)
        action();
    CFRelease (source);
}

// The caller holds the lock and erases the entry next. Unregistering comes first because it reads
// the descriptor from the source, which the release may delete.
void Detach (VrxCFRunLoop::Entry& entry)
{
    if (entry.watchedByJuce)
        juce::LinuxEventLoop::unregisterFdCallback (entry.source->fd);
    CFRelease (entry.source);
}
}

CFRunLoopRef CFRunLoopGetCurrent()
{
    static thread_local ThreadLoop current;
    return &current.loop;
}

void CFRunLoopAddSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef)
{
    if (loop == nullptr || source == nullptr)
        return;
    const std::lock_guard<std::mutex> guard (Lock());
    // Adding a source twice has no effect, so one removal is enough.
    for (const auto& entry : loop->entries)
        if (entry.source == source)
            return;

    CFRetain (source);
    // JUCE takes the source only when the message thread adds it to its own loop. Added from
    // another thread, it is left to PumpRunLoopSources.
    const bool juceLoop = loop == CFRunLoopGetCurrent() && OnJuceMessageThread();
    // The callback holds a bare pointer; the reference taken above keeps the source alive until
    // Detach.
    if (juceLoop)
        juce::LinuxEventLoop::registerFdCallback (source->fd, [source] (int) { Perform (source); });
    loop->entries.push_back ({ source, juceLoop });
}

void CFRunLoopWakeUp (CFRunLoopRef loop)
{
    if (loop == nullptr || loop->wakeFd < 0)
        return;
    const uint64_t one = 1;
    // A full counter already wakes the loop; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = write (loop->wakeFd, &one, sizeof one);
}

void CFRunLoopRemoveSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFStringRef)
{
    if (loop == nullptr)
        return;
    const std::lock_guard<std::mutex> guard (Lock());
    auto& entries = loop->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->source == source)
        {
            Detach (*it);
            entries.erase (it);
            return;
        }
}

namespace RunLoops
{
void RemoveEverywhere (CFRunLoopSourceRef source)
{
    // Performing a source does not hold this lock, so an action may take its own source off the
    // loops.
    const std::lock_guard<std::mutex> guard (Lock());
    for (VrxCFRunLoop* loop : AllLoops())
    {
        auto& entries = loop->entries;
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->source == source)
            {
                Detach (*it);
                it = entries.erase (it);
            }
            else
                ++it;
        }
    }
}
}

// Runs the calling thread's ready sources once and returns how many it performed. Zero means that
// the wait ran out, failed or was ended by a wake-up alone.
int PumpRunLoopSources (std::chrono::milliseconds maxWait)
{
    std::vector<CFRunLoopSourceRef> sources;
    std::vector<pollfd> fds;
    {
        // The lock covers just this snapshot. Held any longer, it would block other threads during
        // the wait and deadlock an action that adds or removes a source. The extra references keep
        // the sources alive meanwhile.
        const std::lock_guard<std::mutex> guard (Lock());
        for (const auto& entry : CFRunLoopGetCurrent()->entries)
            if (! entry.watchedByJuce)
            {
                CFRetain (entry.source);
                sources.push_back (entry.source);
                fds.push_back ({ entry.source->fd, POLLIN, 0 });
            }
    }

    // Last: a wake-up ends the wait.
    const int wakeFd = CFRunLoopGetCurrent()->wakeFd;
    // Placed after the sources, so that `fds[i]` goes with `sources[i]` below.
    if (wakeFd >= 0)
        fds.push_back ({ wakeFd, POLLIN, 0 });

    int performed = 0;
    int ready = 0;
    // A negative wait becomes 0, since poll would take it as endless. A signal starts the full
    // wait again.
    do
        ready = poll (fds.data(), nfds_t (fds.size()), int (std::max<int64_t> (maxWait.count(), 0)));
    while (ready < 0 && errno == EINTR);

    if (wakeFd >= 0 && ready > 0 && (fds.back().revents & POLLIN) != 0)
    {
        // One read resets the counter, however many wake-ups came before it; otherwise the next
        // call would return at once.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = read (wakeFd, &count, sizeof count);
    }
    // poll reports hang-ups and errors without being asked, and the source performs for them too,
    // so that its owner can notice. A source taken off by an earlier action in this round still
    // has its turn, which does nothing if its `perform` was cleared.
    for (size_t i = 0; ready > 0 && i < sources.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            Perform (sources[i]);
            ++performed;
        }
    for (auto* source : sources)
        CFRelease (source);
    return performed;
}
