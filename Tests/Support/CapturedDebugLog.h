#pragma once

// Turns the developers' debug log on for the length of a scope and collects
// what it writes (it goes to standard error); the variable is put back as it
// was afterwards.

#include "Diagnostics/DebugLog.h"
#include "Support/CapturedStderr.h"

#include <cstdlib>
#include <optional>
#include <string>

class CapturedDebugLog final
{
public:
    explicit CapturedDebugLog (const char* value = "1")
    {
        if (const char* previous = std::getenv (DebugLog::environmentVariable))
            saved = previous;
        if (value != nullptr)
            setenv (DebugLog::environmentVariable, value, 1);
        else
            unsetenv (DebugLog::environmentVariable);
        captured.emplace();
    }

    ~CapturedDebugLog()
    {
        captured.reset();
        if (saved)
            setenv (DebugLog::environmentVariable, saved->c_str(), 1);
        else
            unsetenv (DebugLog::environmentVariable);
    }

    CapturedDebugLog (const CapturedDebugLog&) = delete;
    CapturedDebugLog& operator= (const CapturedDebugLog&) = delete;

    // Ends the capture; what came on standard error meanwhile.
    const std::string& Text() { return captured->Text(); }

    // The line a disconnect writes.
    static constexpr const char* disconnectLine = "VRX Updater debug: disconnecting from driver.\n";

private:
    std::optional<std::string> saved;
    std::optional<CapturedStderr> captured;
};
