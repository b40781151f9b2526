#pragma once

// An environment variable set for the life of the object, and put back as it
// was after. TZ is read again on either side, so that local times follow it.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class ScopedVariable final
{
public:
    ScopedVariable (const char* name, const std::string& value) : name (name)
    {
        if (const char* now = std::getenv (name))
            saved = now;
        ::setenv (name, value.c_str(), 1);
        ::tzset();
    }

    ~ScopedVariable()
    {
        if (saved)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
        ::tzset();
    }

private:
    const char* name;
    std::optional<std::string> saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedVariable)
};

// New York's rule, spelled out so that no zone database is needed: local
// times in tests come out the same on every machine.
inline constexpr const char* newYorkTime = "EST5EDT,M3.2.0,M11.1.0";
