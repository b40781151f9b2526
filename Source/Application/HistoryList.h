#pragma once

#include "History/HistoryLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The History window's content: the journal's updates, newest first, one
// row each (when in local time, the unit, its firmware before and after, the
// outcome, the state, the time taken) under a line of column names, or "No
// updates yet."; the units a run only examined (up to date, not reached)
// only when asked for, with the toggle under the list; the warnings about
// damaged lines under that. A column's words wrap onto a second line rather
// than being cut, and a row's tooltip says it whole. The list takes the
// keyboard focus and the arrow keys move through it; a screen reader reads
// each row as one sentence.
class HistoryList final : public juce::Component,
                          private juce::ListBoxModel
{
public:
    struct Row
    {
        juce::String time, mode, unit, versions, outcome, state, took;
        juce::String title;   // the whole row as a screen reader reads it
        bool examinedOnly = false;   // a unit a run only looked at: no state
    };

    explicit HistoryList (const HistoryLog::Contents& journal);
    ~HistoryList() override;

    // The rows shown: the updates, and the examined units when asked for.
    const std::vector<Row>& Rows() const noexcept { return rows; }
    void ShowExamined (bool show);
    juce::ToggleButton& ExaminedToggle() noexcept { return showExamined; }
    juce::ListBox& List() noexcept { return list; }
    const juce::Label& EmptyLine() const noexcept { return emptyLine; }
    const juce::Label& Warnings() const noexcept { return warnings; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::String getNameForRow (int rowNumber) override;
    juce::String getTooltipForRow (int rowNumber) override;

    std::vector<Row> allRows;
    std::vector<Row> rows;
    juce::ToggleButton showExamined;
    juce::ListBox list;
    juce::Label emptyLine;
    juce::Label warnings;
    int warningCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryList)
};
