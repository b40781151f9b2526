#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The main window's state between runs: a small per-user XML file holding a
// format stamp, the window's place and size, its always-on-top flag, whether
// units are updated side by side and, when set by hand, the slow programming
// pace. The
// file is "VRX Updater.settings" in the folder "VRXStatus" of the user's
// application-data folder (~/.config on Linux, ~/Library on macOS).
namespace WindowSettings
{
inline constexpr const char* versionKey = "version";
inline constexpr const char* windowStateKey = "windowstate";
inline constexpr const char* alwaysOnTopKey = "alwaysOnTop";
// 1: units are programmed one block per 100 ms, for a unit that needs it
// (as --one-block-per-tick asks for one run of the program).
inline constexpr const char* oneBlockPerTickKey = "oneBlockPerTick";
// 1: File > Update Side by Side is on (all units of a run at once).
inline constexpr const char* sideBySideKey = "sideBySide";

// A larger file is not read (it would stall the start) and counts as unreadable.
inline constexpr juce::int64 maxFileSize = 64 * 1024;

// Sets the store's file options and deletes a file over `maxFileSize`.
// Done once, before any read.
void Configure (juce::ApplicationProperties& settings);

// Puts the freshly built window where the file says, or centres it, and
// applies the always-on-top flag; returns that flag. The window's size limits
// must already be set, since they hold the restored size.
bool Restore (juce::ApplicationProperties& settings, juce::ResizableWindow& window);

// True when the file (of this format) asks for one block per tick.
bool OneBlockPerTick (juce::ApplicationProperties& settings);

// True when the file (of this format) has Update Side by Side on.
bool SideBySide (juce::ApplicationProperties& settings);

// Records the window's state in the store, which then holds these keys alone
// (the pace only when it was asked for); the store writes the file when it
// is destroyed.
void Save (juce::ApplicationProperties& settings, juce::ResizableWindow& window, bool alwaysOnTop, bool oneBlockPerTick = false,
           bool sideBySide = false);
}
