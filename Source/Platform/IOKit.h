#pragma once

// The IOKit and CoreFoundation calls the unit-access code makes. On macOS they
// are the system's own; elsewhere this layer provides the same names and
// argument shapes, served by the unit simulator daemon over a Unix socket, so
// the unit-access code compiles unchanged against either.
//
// VRX_RUNNING_MACOS_12_OR_LATER() chooses between the newer and the older
// main-port calls; use it as the whole condition of an `if`.

#if defined(__APPLE__)
 #include <CoreFoundation/CoreFoundation.h>
 #include <IOKit/IOKitLib.h>
 #define VRX_RUNNING_MACOS_12_OR_LATER() __builtin_available (macOS 12.0, *)
#else
 #include "Platform/Linux/CoreFoundationCalls.h"
 #include "Platform/Linux/IOKitCalls.h"
 // The layer offers the newer calls (IOMainPort, kIOMainPortDefault).
 #define VRX_RUNNING_MACOS_12_OR_LATER() (true)
#endif
