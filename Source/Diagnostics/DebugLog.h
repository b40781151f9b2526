#pragma once

// Messages meant for a developer, not for the person using the program: off
// by default, so that a terminal running the program stays quiet. With the
// environment variable VRX_UPDATER_DEBUG set to anything but "" or "0", each
// message is one line on standard error, after "VRX Updater debug: ".
// Plain C++: the unit-access code that writes here also builds for macOS.
namespace DebugLog
{
inline constexpr const char* environmentVariable = "VRX_UPDATER_DEBUG";

// Read on every call, so that a test can turn it on and off.
bool IsOn();

// A printf-style message; the line end is added.
void Write (const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 1, 2)))
#endif
    ;
}
