#pragma once

#include "Application/HistoryList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// File > History...: a window of its own with the history of updates (see
// HistoryList), read from the journal as it opens; the journal is small
// (at most 1 MiB) and reads in a few milliseconds. The list has the keyboard
// focus whenever the window has it. Escape, Ctrl+W (Cmd+W on macOS) and the
// close button call `close`, which destroys the window.
class HistoryWindow final : public juce::DocumentWindow
{
public:
    HistoryWindow (const HistoryLog::Contents& journal, std::function<void()> close);
    ~HistoryWindow() override;

    HistoryList& Content() noexcept { return *content; }

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    std::unique_ptr<HistoryList> content;
    std::function<void()> close;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryWindow)
};
