#pragma once

// A record of the journal (see UpdateRecords.h) in words, as the history
// command and the History window show it.

#include "History/UpdateRecords.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <ctime>

namespace RecordText
{
// "16 Dec 2026 14:03" in the user's time zone; the text as it stands when it
// is no time the journal writes.
inline juce::String LocalTime (const juce::String& journalTime)
{
    const auto moment = JournalTime (journalTime);
    if (! moment)
        return journalTime;
    // The zone is read again each time: TZ may have changed since the last call.
    ::tzset();
    const std::time_t seconds = std::chrono::system_clock::to_time_t (*moment);
    std::tm parts {};
    if (::localtime_r (&seconds, &parts) == nullptr)
        return journalTime;
    // The months by name whatever the locale, as the rest of the program speaks English.
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char text[64];
    std::snprintf (text, sizeof text, "%d %s %d %02d:%02d", parts.tm_mday, months[parts.tm_mon % 12], parts.tm_year + 1900,
                   parts.tm_hour, parts.tm_min);
    return text;
}

// What the unit ran, then `arrow` and what it was given (or was to be given,
// for an update that failed or was interrupted); only the first for a unit
// that was only examined.
inline juce::String Versions (const juce::var& record, const juce::String& arrow)
{
    // A version never read is null: "unknown", not an empty column.
    juce::String text = record["versionBefore"].isString() ? record["versionBefore"].toString() : juce::String ("unknown");
    const juce::var given = record["imageInstalled"].isString() ? record["imageInstalled"] : record["imageToInstall"];
    if (given.isString() && given.toString().isNotEmpty())
        text << arrow << given.toString();
    // A unit that became another kind (the TB3 upgrade) says which.
    if (record["deviceIdAfter"].isString() && record["deviceId"].isString())
        text << ", " << record["deviceId"].toString() << arrow << record["deviceIdAfter"].toString();
    return text;
}

// "standard", "TB3 upgrade", "file", "factory reset": the mode of the run
// that recorded it, in words.
inline juce::String Mode (const juce::var& record)
{
    const juce::String mode = record["mode"].toString();
    if (mode == "tb3-upgrade")
        return "TB3 upgrade";
    if (mode == "factory-reset")
        return "factory reset";
    return mode;
}

// "updated", "failed (Error (00400000))".
inline juce::String Outcome (const juce::var& record)
{
    juce::String text = record["outcome"].toString();
    if (const juce::String error = record["error"].toString(); error.isNotEmpty())
        text << " (" << error << ")";
    return text;
}

// "awaiting power-cycle", "did not take (runs 1.0.0 (build 7))"; empty for a
// unit that was only examined.
inline juce::String State (const juce::var& record)
{
    juce::String text = record["state"].isString() ? record["state"].toString() : juce::String();
    if (text == RecordState::didNotTake && record["versionSeen"].isString())
        text << " (runs " << record["versionSeen"].toString() << ")";
    return text;
}

// "4.0 s"; empty for an update that never ended.
inline juce::String Took (const juce::var& record)
{
    const juce::var seconds = record["seconds"];
    if (! (seconds.isDouble() || seconds.isInt() || seconds.isInt64()))
        return {};
    char text[32];
    std::snprintf (text, sizeof text, "%.1f s", double (seconds));
    return text;
}
}
