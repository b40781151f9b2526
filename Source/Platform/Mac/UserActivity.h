#pragma once

// A user-initiated NSProcessInfo activity, so that App Nap cannot stretch the
// unit worker's 1-10 ms waits while the window is hidden or covered. From
// plain C++; the Objective-C++ lives in UserActivity.mm.

namespace UserActivity
{
// An opaque token for the activity; null when none could be begun.
const void* Begin (const char* reason);
// Ends the activity of a token from Begin (null: nothing).
void End (const void* token);
}
