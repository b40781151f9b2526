#pragma once

// The main port every IOKit call of the client names: the default one, which
// needs no send right of its own (IOMainPort would hand out one that must be
// deallocated).

#include "Platform/IOKit.h"

inline mach_port_t DefaultMainPort()
{
    if (VRX_RUNNING_MACOS_12_OR_LATER())
        return kIOMainPortDefault;
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    return kIOMasterPortDefault;   // the older name, on systems before macOS 12
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
}
