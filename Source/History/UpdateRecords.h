#pragma once

// The journal's lines folded into one record per update of a unit. Three
// kinds of line make up the journal, each one JSON object:
//   started  {"event":"started", time, source, mode, uid, deviceId, versionBefore,
//             versionBeforeWord, imageToInstall, imageVersionWord?, file?{name, bytes, sha256,
//             and for a package imageSha256, keyId, version}}
//            written before the unit is erased;
//   ended    {time, source, mode, uid, deviceId, versionBefore, versionBeforeWord,
//             imageInstalled, outcome, error, seconds} (no "event"), written when
//            its outcome is settled; the only kind older versions wrote;
//   checked  {"event":"checked", time, source, uid, outcome ("verified" or "did not take"),
//             versionSeen, versionSeenWord}, written when a unit that awaited its
//            power-cycle is seen running again.
// A record is the ended line's object (or the started line's, for an update
// never ended) with the started line's fields it lacks and:
//   "started"      when it started (null for a line without a started line)
//   "state"        "awaiting power-cycle", "verified", "did not take", "written over",
//                  "interrupted", "failed", or null for a unit that was only examined
//   "checked"      when it was seen after its power-cycle, else null
//   "versionSeen"  what it ran then, else null
// An interrupted record's "outcome" is "interrupted" and its "time" when it started.

#include "Update/UpdateJournal.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct UpdateRecords
{
    std::vector<juce::var> records;                    // oldest first
    std::map<std::string, JournalStanding> standing;   // by UID: what the last update of each unit left
};

UpdateRecords FoldJournal (const std::vector<juce::var>& lines);
// The standing part alone, quicker: no records are made.
std::map<std::string, JournalStanding> JournalStandings (const std::vector<juce::var>& lines);

// The state words of a record.
namespace RecordState
{
inline constexpr const char* awaitingPowerCycle = "awaiting power-cycle";
inline constexpr const char* verified = "verified";
inline constexpr const char* didNotTake = "did not take";
// A later update with another image was written over it before the power-cycle.
inline constexpr const char* writtenOver = "written over";
inline constexpr const char* interrupted = "interrupted";
inline constexpr const char* failed = "failed";
}

// "2026-12-16T19:27:16.585Z" and the older "2026-12-16T14:27:16.585-05:00";
// nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> JournalTime (const juce::String& text);
// A moment as the journal writes it: ISO 8601 in UTC to the millisecond.
std::string JournalTimeText (std::chrono::system_clock::time_point moment);
