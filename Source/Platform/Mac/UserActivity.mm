// The NSProcessInfo activity of UserActivity.h. The token is a retained
// reference to the activity object, so that this compiles with and without
// ARC alike. Both functions run on the unit worker, a thread with no
// autorelease pool of its own: each drains its own, so that what Foundation
// autoreleases inside (the reason's string, the activity handed back when it
// ends) is freed at once instead of leaking.

#include "Platform/Mac/UserActivity.h"

#import <Foundation/Foundation.h>

namespace UserActivity
{
const void* Begin (const char* reason)
{
    @autoreleasepool
    {
        NSString* text = [NSString stringWithUTF8String: reason != nullptr ? reason : ""];
        id<NSObject> activity = [[NSProcessInfo processInfo] beginActivityWithOptions: NSActivityUserInitiated
                                                                                reason: text];
        return activity != nil ? CFBridgingRetain (activity) : nullptr;
    }
}

void End (const void* token)
{
    if (token == nullptr)
        return;
    @autoreleasepool
    {
        id<NSObject> activity = CFBridgingRelease (token);
        [[NSProcessInfo processInfo] endActivity: activity];
    }
}
}
