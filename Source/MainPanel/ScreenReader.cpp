/*
 * Sends announcements to the current sink, or to JUCE when there is none.
 */
#include "MainPanel/ScreenReader.h"

#include <utility>

namespace
{
// Touched on the message thread only.
std::function<void (const juce::String&)> sink;
}

void ScreenReader::Announce (const juce::String& text)
{
    if (sink)
        sink (text);
    else
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

ScreenReader::ScopedAnnouncementSink::ScopedAnnouncementSink (std::function<void (const juce::String&)> newSink)
    : previous (std::exchange (sink, std::move (newSink)))
{
}

// Puts back the sink this one replaced, so nested sinks must go in reverse order of their
// creation.
ScreenReader::ScopedAnnouncementSink::~ScopedAnnouncementSink()
{
    sink = std::move (previous);
}
