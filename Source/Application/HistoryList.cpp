#include "Application/HistoryList.h"

#include "History/RecordText.h"
#include "History/UpdateRecords.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace
{
constexpr int headerHeight = 26;
constexpr int rowHeight = 40;      // two lines of a column's words
constexpr int toggleHeight = 26;
constexpr int warningLineHeight = 18;
constexpr int maxWarningLines = 4;
constexpr float textHeight = 14.0f;

// The columns, left to right, and the share of the width each takes: room
// for two versions, a failure's words and "did not take" with the version
// seen, each on up to two lines.
struct Column
{
    const char* name;
    float share;
};
constexpr Column columns[] = { { "When", 0.13f }, { "Mode", 0.09f }, { "Unit", 0.11f }, { "Firmware", 0.25f },
                               { "Outcome", 0.22f }, { "State", 0.14f }, { "Took", 0.06f } };
constexpr int columnCount = int (std::size (columns));

// The left edge of each column and the right edge of the last.
std::array<int, columnCount + 1> ColumnEdges (int width)
{
    std::array<int, columnCount + 1> edges {};
    float left = 0.0f;
    for (int i = 0; i < columnCount; ++i)
    {
        edges[size_t (i)] = juce::roundToInt (left);
        left += columns[i].share * float (width);
    }
    edges[columnCount] = width;
    return edges;
}

void DrawColumns (juce::Graphics& g, const std::array<juce::String, columnCount>& texts, int width, int height)
{
    const auto edges = ColumnEdges (width);
    for (size_t i = 0; i < texts.size(); ++i)
        g.drawFittedText (texts[i], edges[i] + 6, 0, edges[i + 1] - edges[i] - 12, height, juce::Justification::centredLeft, 2,
                          1.0f);
}

HistoryList::Row RowOf (const juce::var& record)
{
    HistoryList::Row row;
    row.time = RecordText::LocalTime (record["time"].toString());
    row.mode = RecordText::Mode (record);
    row.unit = record["uid"].toString();
    row.versions = RecordText::Versions (record, juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")));
    row.outcome = RecordText::Outcome (record);
    row.state = RecordText::State (record);
    row.took = RecordText::Took (record);

    // One sentence, in words rather than the arrow, and the state only where
    // it says more than the outcome ("failed" twice says nothing more).
    juce::StringArray said { row.time, row.mode, row.unit, RecordText::Versions (record, " to "), row.outcome };
    if (row.state != record["outcome"].toString())
        said.add (row.state);
    if (row.took.isNotEmpty())
        said.add ("took " + row.took);
    said.removeEmptyStrings();
    row.title = said.joinIntoString (", ");
    row.examinedOnly = record["state"].isVoid();
    return row;
}
}

HistoryList::HistoryList (const HistoryLog::Contents& journal)
{
    setName ("HistoryList");
    const auto records = FoldJournal (journal.entries).records;
    int examined = 0;
    for (auto record = records.rbegin(); record != records.rend(); ++record)
    {
        allRows.push_back (RowOf (*record));
        examined += allRows.back().examinedOnly;
    }

    list.setModel (this);
    list.setTitle ("Past updates");
    list.setRowHeight (rowHeight);
    addChildComponent (list);

    showExamined.setButtonText ("Show the units a run only examined (" + juce::String (examined) + ")");
    showExamined.setTooltip ("Units that were up to date or could not be reached: nothing was written to them.");
    showExamined.onClick = [this] { ShowExamined (showExamined.getToggleState()); };
    showExamined.setWantsKeyboardFocus (true);
    addChildComponent (showExamined);
    showExamined.setVisible (examined > 0);

    ShowExamined (false);
    emptyLine.setText ("No updates yet.", juce::dontSendNotification);
    emptyLine.setJustificationType (juce::Justification::centred);
    emptyLine.setFont (juce::FontOptions (16.0f));
    addChildComponent (emptyLine);

    juce::StringArray lines;
    for (const std::string& warning : journal.warnings)
        lines.add (warning);
    warnings.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
    warnings.setJustificationType (juce::Justification::topLeft);
    warnings.setFont (juce::FontOptions (textHeight));
    warnings.setColour (juce::Label::textColourId, juce::Colours::orange);
    addChildComponent (warnings);
    warnings.setVisible (! lines.isEmpty());
    warningCount = lines.size();

    setSize (1040, 420);
}

void HistoryList::ShowExamined (bool show)
{
    showExamined.setToggleState (show, juce::dontSendNotification);
    rows.clear();
    for (const Row& row : allRows)
        if (show || ! row.examinedOnly)
            rows.push_back (row);
    list.updateContent();
    list.setVisible (! rows.empty());
    emptyLine.setVisible (rows.empty());
    if (! rows.empty())
        list.selectRow (0);   // the newest, so that the arrows start from it
    repaint();
}

HistoryList::~HistoryList()
{
    list.setModel (nullptr);
}

void HistoryList::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    if (rows.empty())
        return;
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.7f));
    g.setFont (juce::FontOptions (textHeight, juce::Font::bold));
    std::array<juce::String, columnCount> names;
    for (int i = 0; i < columnCount; ++i)
        names[size_t (i)] = columns[i].name;
    DrawColumns (g, names, getWidth(), headerHeight);
}

void HistoryList::resized()
{
    auto area = getLocalBounds().reduced (0, 4);
    // Room for the first few warnings; a longer list is cut at the last.
    const int warningLines = std::min (warningCount, maxWarningLines);
    warnings.setBounds (area.removeFromBottom (warningLines * warningLineHeight + (warningLines > 0 ? 8 : 0)).reduced (6, 0));
    showExamined.setBounds (area.removeFromBottom (toggleHeight).reduced (6, 0));
    emptyLine.setBounds (area);
    area.removeFromTop (headerHeight);
    list.setBounds (area);
}

int HistoryList::getNumRows()
{
    return int (rows.size());
}

void HistoryList::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowNumber < 0 || rowNumber >= int (rows.size()))
        return;
    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId));
    const Row& row = rows[size_t (rowNumber)];
    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (juce::FontOptions (textHeight));
    DrawColumns (g, { row.time, row.mode, row.unit, row.versions, row.outcome, row.state, row.took }, width, height);
}

juce::String HistoryList::getTooltipForRow (int rowNumber)
{
    return getNameForRow (rowNumber);
}

juce::String HistoryList::getNameForRow (int rowNumber)
{
    return rowNumber >= 0 && rowNumber < int (rows.size()) ? rows[size_t (rowNumber)].title : juce::String();
}
