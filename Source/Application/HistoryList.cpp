#include "Application/HistoryList.h"

#include "History/RecordText.h"
#include "History/UpdateRecords.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace
{
constexpr int headerHeight = 26;
constexpr int warningLineHeight = 18;
constexpr int maxWarningLines = 4;
constexpr float textHeight = 14.0f;

// The columns, left to right, and the share of the width each takes: room
// for two versions, an error's code and "did not take" with the version seen.
struct Column
{
    const char* name;
    float share;
};
constexpr Column columns[] = { { "When", 0.145f }, { "Unit", 0.12f }, { "Firmware", 0.23f },
                               { "Outcome", 0.19f }, { "State", 0.245f }, { "Took", 0.07f } };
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
        g.drawText (texts[i], edges[i] + 6, 0, edges[i + 1] - edges[i] - 12, height, juce::Justification::centredLeft, true);
}

HistoryList::Row RowOf (const juce::var& record)
{
    HistoryList::Row row;
    row.time = RecordText::LocalTime (record["time"].toString());
    row.unit = record["uid"].toString();
    row.versions = RecordText::Versions (record, juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")));
    row.outcome = RecordText::Outcome (record);
    row.state = RecordText::State (record);
    row.took = RecordText::Took (record);

    // One sentence, in words rather than the arrow, and the state only where
    // it says more than the outcome ("failed" twice says nothing more).
    juce::StringArray said { row.time, row.unit, RecordText::Versions (record, " to "), row.outcome };
    if (row.state != record["outcome"].toString())
        said.add (row.state);
    if (row.took.isNotEmpty())
        said.add ("took " + row.took);
    said.removeEmptyStrings();
    row.title = said.joinIntoString (", ");
    return row;
}
}

HistoryList::HistoryList (const HistoryLog::Contents& journal)
{
    setName ("HistoryList");
    const auto records = FoldJournal (journal.entries).records;
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        rows.push_back (RowOf (*record));

    list.setModel (this);
    list.setTitle ("Past updates");
    list.setRowHeight (24);
    list.setVisible (! rows.empty());
    addChildComponent (list);
    if (! rows.empty())
        list.selectRow (0);   // the newest, so that the arrows start from it

    emptyLine.setText ("No updates yet.", juce::dontSendNotification);
    emptyLine.setJustificationType (juce::Justification::centred);
    emptyLine.setFont (juce::FontOptions (16.0f));
    addChildComponent (emptyLine);
    emptyLine.setVisible (rows.empty());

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

    setSize (980, 400);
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
    DrawColumns (g, { row.time, row.unit, row.versions, row.outcome, row.state, row.took }, width, height);
}

juce::String HistoryList::getNameForRow (int rowNumber)
{
    return rowNumber >= 0 && rowNumber < int (rows.size()) ? rows[size_t (rowNumber)].title : juce::String();
}
