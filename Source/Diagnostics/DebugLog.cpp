#include "Diagnostics/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool DebugLog::IsOn()
{
    const char* value = std::getenv (environmentVariable);
    return value != nullptr && *value != '\0' && std::strcmp (value, "0") != 0;
}

void DebugLog::Write (const char* format, ...)
{
    if (! IsOn())
        return;

    // Formatted first, so that the line reaches the stream in one piece.
    char text[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof text, format, arguments);
    va_end (arguments);
    std::fprintf (stderr, "VRX Updater debug: %s\n", text);
}
