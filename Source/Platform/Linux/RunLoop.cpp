// Run loops for systems without CoreFoundation. A notification port's source
// is a file descriptor: on the JUCE message thread it is handed to JUCE's
// event loop, so it performs between other message-thread work; elsewhere
// CFRunLoopRunInMode (or PumpRunLoopSources) runs it. A version-0 source
// performs inside CFRunLoopRunInMode once signalled and the loop woken, as
// on a Mac.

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

struct VrxCFRunLoop final : VrxCFObject
{
    VrxCFRunLoop() : VrxCFObject (CFKind::RunLoop) { MakeImmortal(); }
    ~VrxCFRunLoop() override
    {
        if (wakeFd >= 0)
            close (wakeFd);
    }

    // Written by CFRunLoopWakeUp, watched by PumpRunLoopSources.
    const int wakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    struct Entry
    {
        CFRunLoopSourceRef source;   // holds a reference
        CFStringRef mode;            // holds a reference
        bool watchedByJuce;
    };
    std::vector<Entry> entries;
};

// Adding and removing a source both ignore the mode they are given.
const CFStringRef kCFRunLoopDefaultMode = VrxConstantString ("kCFRunLoopDefaultMode");

namespace
{
// Every run loop, for taking a source off all of them; guards their entries.
// Both live as long as the process: a thread's loop goes when its thread
// ends, which may be after the static destructors have run.
std::mutex& Lock()
{
    static std::mutex& lock = *new std::mutex;
    return lock;
}

std::set<VrxCFRunLoop*>& AllLoops()
{
    static std::set<VrxCFRunLoop*>& loops = *new std::set<VrxCFRunLoop*>;
    return loops;
}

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
        {
            CFRelease (entry.source);
            CFRelease (entry.mode);
        }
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
    if (source->valid.load())
        if (const auto action = source->perform)
            action();
    CFRelease (source);
}

void Detach (VrxCFRunLoop::Entry& entry)
{
    if (entry.watchedByJuce)
        juce::LinuxEventLoop::unregisterFdCallback (entry.source->fd);
    CFRelease (entry.source);
    CFRelease (entry.mode);
}

// On the JUCE loop a source is watched once, whatever its mode (JUCE runs
// them all); elsewhere once per mode.
bool SameEntry (const VrxCFRunLoop::Entry& entry, CFRunLoopSourceRef source, CFStringRef mode)
{
    return entry.source == source && (entry.watchedByJuce || CFEqual (entry.mode, mode));
}

// This thread's sources of `mode` that CFRunLoopRunInMode runs, each with a
// reference the caller gives back.
std::vector<CFRunLoopSourceRef> SourcesInMode (CFStringRef mode)
{
    std::vector<CFRunLoopSourceRef> sources;
    const CFRunLoopRef loop = CFRunLoopGetCurrent();   // made under the lock on first use: not inside it
    const std::lock_guard<std::mutex> guard (Lock());
    for (const auto& entry : loop->entries)
        if (! entry.watchedByJuce && CFEqual (entry.mode, mode))
        {
            CFRetain (entry.source);
            sources.push_back (entry.source);
        }
    return sources;
}

void ReleaseAll (const std::vector<CFRunLoopSourceRef>& sources)
{
    for (auto* source : sources)
        CFRelease (source);
}

void DrainWakeUps (int wakeFd)
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read (wakeFd, &count, sizeof count);
}

// Performs the signalled version-0 sources; how many did.
int PerformSignalled (const std::vector<CFRunLoopSourceRef>& sources)
{
    int performed = 0;
    for (auto* source : sources)
        if (source->IsVersionZero() && source->signalled.exchange (false) && source->valid.load())
        {
            Perform (source);
            ++performed;
        }
    return performed;
}

// Waits up to `wait` for a descriptor source or a wake-up, then performs the
// descriptor sources that are ready; how many did.
int WaitAndPerformReady (const std::vector<CFRunLoopSourceRef>& sources, std::chrono::milliseconds wait)
{
    std::vector<pollfd> fds;
    std::vector<CFRunLoopSourceRef> polled;
    for (auto* source : sources)
        if (! source->IsVersionZero())
        {
            fds.push_back ({ source->fd, POLLIN, 0 });
            polled.push_back (source);
        }
    const int wakeFd = CFRunLoopGetCurrent()->wakeFd;
    if (wakeFd >= 0)
        fds.push_back ({ wakeFd, POLLIN, 0 });

    int ready = 0;
    do
        ready = poll (fds.data(), nfds_t (fds.size()), int (std::max<int64_t> (wait.count(), 0)));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return 0;
    if (wakeFd >= 0 && (fds.back().revents & POLLIN) != 0)
        DrainWakeUps (wakeFd);

    int performed = 0;
    for (size_t i = 0; i < polled.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            Perform (polled[i]);
            ++performed;
        }
    return performed;
}
}

CFRunLoopRef CFRunLoopGetCurrent()
{
    static thread_local ThreadLoop current;
    return &current.loop;
}

void CFRunLoopAddSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    if (loop == nullptr || source == nullptr || mode == nullptr || ! source->valid.load())
        return;
    const bool juceLoop = loop == CFRunLoopGetCurrent() && OnJuceMessageThread() && ! source->IsVersionZero();
    const std::lock_guard<std::mutex> guard (Lock());
    for (const auto& entry : loop->entries)
        if (SameEntry (entry, source, mode))
            return;

    CFRetain (source);
    CFRetain (mode);
    if (juceLoop)
        juce::LinuxEventLoop::registerFdCallback (source->fd, [source] (int) { Perform (source); });
    loop->entries.push_back ({ source, mode, juceLoop });
}

void CFRunLoopWakeUp (CFRunLoopRef loop)
{
    if (loop == nullptr || loop->wakeFd < 0)
        return;
    const uint64_t one = 1;
    // A full counter already wakes the loop; nothing else can fail here.
    [[maybe_unused]] const ssize_t written = write (loop->wakeFd, &one, sizeof one);
}

void CFRunLoopRemoveSource (CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    if (loop == nullptr)
        return;
    const std::lock_guard<std::mutex> guard (Lock());
    auto& entries = loop->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (SameEntry (*it, source, mode))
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

SInt32 CFRunLoopRunInMode (CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled)
{
    using Clock = std::chrono::steady_clock;
    // Longer than any caller waits, and short enough for the clock's range.
    const auto wait = std::chrono::duration<double> (std::clamp (seconds, 0.0, 1.0e9));
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration> (wait);
    for (;;)
    {
        const std::vector<CFRunLoopSourceRef> sources = SourcesInMode (mode);
        if (sources.empty())
            return kCFRunLoopRunFinished;

        // Signalled sources perform first; then the loop waits, without
        // waiting when something performed already.
        int performed = PerformSignalled (sources);
        if (performed == 0 || ! returnAfterSourceHandled)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now());
            performed += WaitAndPerformReady (sources, performed > 0 ? std::chrono::milliseconds (0) : left);
        }
        ReleaseAll (sources);
        if (performed > 0 && returnAfterSourceHandled)
            return kCFRunLoopRunHandledSource;
        if (Clock::now() >= deadline)
            return kCFRunLoopRunTimedOut;
    }
}

CFRunLoopSourceRef CFRunLoopSourceCreate (CFAllocatorRef, CFIndex, CFRunLoopSourceContext* context)
{
    if (context == nullptr || context->version != 0 || context->perform == nullptr)
        return nullptr;
    void* const info = context->info;
    if (context->retain != nullptr)
        context->retain (info);
    auto* source = new VrxCFRunLoopSource (-1, [perform = context->perform, info] { perform (info); });
    if (const auto release = context->release)
        source->releaseInfo = [release, info] { release (info); };
    return source;
}

void CFRunLoopSourceSignal (CFRunLoopSourceRef source)
{
    if (source != nullptr)
        source->signalled.store (true);
}

void CFRunLoopSourceInvalidate (CFRunLoopSourceRef source)
{
    if (source == nullptr)
        return;
    source->valid.store (false);
    RunLoops::RemoveEverywhere (source);
}

int PumpRunLoopSources (std::chrono::milliseconds maxWait)
{
    std::vector<CFRunLoopSourceRef> sources;
    const CFRunLoopRef loop = CFRunLoopGetCurrent();
    {
        const std::lock_guard<std::mutex> guard (Lock());
        for (const auto& entry : loop->entries)
            if (! entry.watchedByJuce && std::find (sources.begin(), sources.end(), entry.source) == sources.end())
            {
                CFRetain (entry.source);
                sources.push_back (entry.source);
            }
    }
    int performed = PerformSignalled (sources);
    performed += WaitAndPerformReady (sources, performed > 0 ? std::chrono::milliseconds (0) : maxWait);
    ReleaseAll (sources);
    return performed;
}
