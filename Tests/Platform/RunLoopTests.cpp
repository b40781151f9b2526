// The stand-in's run loop keeps Apple's exit rules, so that code which waits
// on it here waits as it would on a Mac: a mode without sources returns at
// once, a bare wake-up does not end a wait, a signalled version-0 source
// does, and only the sources of the mode asked for count.

#include "Platform/IOKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
const CFStringRef otherMode = CFSTR ("VRXOtherMode");

// A version-0 source that counts its performs; the count outlives the source.
struct CountingSource
{
    CountingSource()
    {
        CFRunLoopSourceContext context {};
        context.info = this;
        context.perform = [] (void* info) { ++static_cast<CountingSource*> (info)->performed; };
        source = CFRunLoopSourceCreate (kCFAllocatorDefault, 0, &context);
    }
    ~CountingSource()
    {
        CFRunLoopSourceInvalidate (source);
        CFRelease (source);
    }
    CountingSource (const CountingSource&) = delete;
    CountingSource& operator= (const CountingSource&) = delete;

    std::atomic<int> performed { 0 };
    CFRunLoopSourceRef source = nullptr;
};

// Runs `body` on a thread of its own, whose run loop starts empty.
template <typename Body>
void OnFreshThread (Body body)
{
    std::thread thread (body);
    thread.join();
}

TEST (RunLoop, AModeWithoutSourcesReturnsAtOnce)
{
    OnFreshThread ([] {
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 3600.0, true), kCFRunLoopRunFinished);
        CountingSource other;
        CFRunLoopAddSource (CFRunLoopGetCurrent(), other.source, otherMode);
        CFRunLoopSourceSignal (other.source);
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 3600.0, true), kCFRunLoopRunFinished)
            << "a source of another mode does not count";
        EXPECT_EQ (other.performed, 0);
        EXPECT_EQ (CFRunLoopRunInMode (otherMode, 3600.0, true), kCFRunLoopRunHandledSource);
        EXPECT_EQ (other.performed, 1);
    });
}

TEST (RunLoop, ABareWakeUpDoesNotEndTheWait)
{
    OnFreshThread ([] {
        CountingSource quiet;
        CFRunLoopAddSource (CFRunLoopGetCurrent(), quiet.source, kCFRunLoopDefaultMode);
        CFRunLoopWakeUp (CFRunLoopGetCurrent());
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 0.05, true), kCFRunLoopRunTimedOut);
        EXPECT_EQ (quiet.performed, 0);
    });
}

TEST (RunLoop, ASignalledSourcePerformsOnceAndEndsTheWait)
{
    OnFreshThread ([] {
        CountingSource signalled;
        CFRunLoopAddSource (CFRunLoopGetCurrent(), signalled.source, kCFRunLoopDefaultMode);
        CFRunLoopAddSource (CFRunLoopGetCurrent(), signalled.source, kCFRunLoopDefaultMode);   // harmless
        CFRunLoopSourceSignal (signalled.source);
        CFRunLoopSourceSignal (signalled.source);
        CFRunLoopWakeUp (CFRunLoopGetCurrent());
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 3600.0, true), kCFRunLoopRunHandledSource);
        EXPECT_EQ (signalled.performed, 1) << "two signals before a perform are one";
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 0.0, true), kCFRunLoopRunTimedOut);

        // Without returning after a source, the loop runs to its time.
        CFRunLoopSourceSignal (signalled.source);
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 0.01, false), kCFRunLoopRunTimedOut);
        EXPECT_EQ (signalled.performed, 2);
    });
}

// The way another thread ends a wait: signal, then wake the loop.
TEST (RunLoop, ASignalFromAnotherThreadEndsALongWait)
{
    CountingSource signalled;
    std::promise<CFRunLoopRef> loop;
    std::promise<SInt32> result;
    std::thread waiter ([&] {
        CFRunLoopAddSource (CFRunLoopGetCurrent(), signalled.source, kCFRunLoopDefaultMode);
        loop.set_value (CFRunLoopGetCurrent());
        result.set_value (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 3600.0, true));
        CFRunLoopRemoveSource (CFRunLoopGetCurrent(), signalled.source, kCFRunLoopDefaultMode);
    });
    const CFRunLoopRef waiting = loop.get_future().get();
    CFRunLoopSourceSignal (signalled.source);
    CFRunLoopWakeUp (waiting);
    auto done = result.get_future();
    const bool ended = done.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! ended)
    {
        // Let the waiter go all the same, so that the test ends.
        CFRunLoopSourceInvalidate (signalled.source);
        CFRunLoopWakeUp (waiting);
    }
    waiter.join();
    ASSERT_TRUE (ended);
    EXPECT_EQ (done.get(), kCFRunLoopRunHandledSource);
    EXPECT_EQ (signalled.performed, 1);
}

TEST (RunLoop, AnInvalidatedSourceNeverPerformsAndLeavesItsModes)
{
    OnFreshThread ([] {
        CountingSource gone;
        CFRunLoopAddSource (CFRunLoopGetCurrent(), gone.source, kCFRunLoopDefaultMode);
        CFRunLoopSourceSignal (gone.source);
        CFRunLoopSourceInvalidate (gone.source);
        EXPECT_EQ (CFRunLoopRunInMode (kCFRunLoopDefaultMode, 3600.0, true), kCFRunLoopRunFinished);
        EXPECT_EQ (gone.performed, 0);
    });
}

TEST (RunLoop, TheContextsInfoIsRetainedForTheSourcesLife)
{
    static int references = 0;
    references = 0;
    CFRunLoopSourceContext context {};
    context.retain = [] (const void* info) { ++references; return info; };
    context.release = [] (const void*) { --references; };
    context.perform = [] (void*) {};
    CFRunLoopSourceRef source = CFRunLoopSourceCreate (kCFAllocatorDefault, 0, &context);
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (references, 1);
    CFRelease (source);
    EXPECT_EQ (references, 0);

    context.version = 1;   // only version 0 is offered
    EXPECT_EQ (CFRunLoopSourceCreate (kCFAllocatorDefault, 0, &context), nullptr);
}
}
