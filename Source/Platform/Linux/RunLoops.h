#pragma once

#include "Platform/Linux/CFObjects.h"

namespace RunLoops
{
// Takes `source` off every run loop it was added to (before its owner closes
// its file descriptor).
void RemoveEverywhere (CFRunLoopSourceRef source);
}
