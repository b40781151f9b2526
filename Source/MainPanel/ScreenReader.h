#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Announcements to the user's screen reader: JUCE's accessibility
// announcement, which each platform hands to its screen reader (Linux has
// none yet). A scoped sink takes them instead while it lives, so that what
// the panel announces can be read back.
namespace ScreenReader
{
void Announce (const juce::String& text);

class ScopedAnnouncementSink final
{
public:
    explicit ScopedAnnouncementSink (std::function<void (const juce::String&)> sink);
    ~ScopedAnnouncementSink();

private:
    std::function<void (const juce::String&)> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedAnnouncementSink)
};
}
