#pragma once

#include "History/HistoryLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The History window's content: the journal's records, newest first, one
// row each (when in local time, the unit, its firmware before and after, the
// outcome, the state, the time taken) under a line of column names, or "No
// updates yet."; the warnings about damaged lines under the list. The list
// takes the keyboard focus and the arrow keys move through it; a screen
// reader reads each row as one sentence.
class HistoryList final : public juce::Component,
                          private juce::ListBoxModel
{
public:
    struct Row
    {
        juce::String time, unit, versions, outcome, state, took;
        juce::String title;   // the whole row as a screen reader reads it
    };

    explicit HistoryList (const HistoryLog::Contents& journal);
    ~HistoryList() override;

    const std::vector<Row>& Rows() const noexcept { return rows; }
    juce::ListBox& List() noexcept { return list; }
    const juce::Label& EmptyLine() const noexcept { return emptyLine; }
    const juce::Label& Warnings() const noexcept { return warnings; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::String getNameForRow (int rowNumber) override;

    std::vector<Row> rows;
    juce::ListBox list;
    juce::Label emptyLine;
    juce::Label warnings;
    int warningCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryList)
};
