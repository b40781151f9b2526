// The NSProcessInfo activity of UserActivity.h. The token is a retained
// reference to the activity object, so that this compiles with and without
// ARC alike.

#include "Platform/Mac/UserActivity.h"

#import <Foundation/Foundation.h>

namespace UserActivity
{
const void* Begin (const char* reason)
{
    NSString* text = [NSString stringWithUTF8String: reason != nullptr ? reason : ""];
    id<NSObject> activity = [[NSProcessInfo processInfo] beginActivityWithOptions: NSActivityUserInitiated
                                                                            reason: text];
    return activity != nil ? CFBridgingRetain (activity) : nullptr;
}

void End (const void* token)
{
    if (token == nullptr)
        return;
    id<NSObject> activity = CFBridgingRelease (token);
    [[NSProcessInfo processInfo] endActivity: activity];
}
}
