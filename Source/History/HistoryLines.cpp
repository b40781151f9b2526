/*
 * Cuts incoming bytes into lines at newlines and lines into pieces at NUL runs, hands on the
 * pieces that parse as objects, and reports a line holding anything else once. The chunks given to
 * Add may break anywhere: the start of a cut line waits in `unfinished` for its newline. Finish
 * must follow the last Add, or a last line without a newline is lost.
 */
#include "History/HistoryLines.h"

namespace
{
std::string_view WithoutBlanks (std::string_view text)
{
    const auto first = text.find_first_not_of (" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

// The cheap checks first, so that a stretch of junk costs little to pass over.
bool ReadEntry (HistoryJson& json, std::string_view text, juce::var* entry)
{
    return text.size() >= 2 && text.front() == '{' && text.back() == '}' && json.ReadObject (text, entry);
}
}

HistoryLines::HistoryLines (bool makeValues, Entry onEntry, Damaged onDamaged)
    : withValues (makeValues), entry (std::move (onEntry)), damaged (std::move (onDamaged))
{
}

void HistoryLines::Add (std::string_view bytes)
{
    size_t start = 0;
    for (size_t newline = bytes.find ('\n'); newline != std::string_view::npos; newline = bytes.find ('\n', start))
    {
        if (unfinished.empty())
        {
            // A line wholly inside these bytes is read in place, without a copy.
            Line (bytes.substr (start, newline - start));
        }
        else
        {
            unfinished.append (bytes.substr (start, newline - start));
            Line (unfinished);
            unfinished.clear();
        }
        start = newline + 1;
    }
    unfinished.append (bytes.substr (start));
}

void HistoryLines::Finish()
{
    if (! unfinished.empty())
        Line (unfinished);
    unfinished.clear();
}

void HistoryLines::Line (std::string_view line)
{
    // Blank lines count too, though they are neither entries nor damage, so that the numbers match
    // the file.
    ++number;
    bool damage = false;
    bool entries = false;
    for (size_t from = 0; from < line.size();)
    {
        const size_t nul = std::min (line.find ('\0', from), line.size());
        const std::string_view piece = WithoutBlanks (line.substr (from, nul - from));
        juce::var value;
        if (ReadEntry (json, piece, withValues ? &value : nullptr))
        {
            entry (piece, std::move (value));
            entries = true;
        }
        else if (! piece.empty())
            damage = true;
        if (nul == line.size())
            break;
        // For an entry, two NULs and another entry, both are handed on, and the line is reported
        // once with alsoEntries set.
        damage = true;
        from = std::min (line.find_first_not_of ('\0', nul), line.size());
    }
    if (damage)
        damaged ({ number, entries });
}

std::vector<std::string> HistoryLines::Warnings (const std::vector<DamagedLine>& lines)
{
    std::vector<std::string> warnings;
    for (size_t first = 0; first < lines.size();)
    {
        size_t last = first;
        while (last + 1 < lines.size() && lines[last + 1].line == lines[last].line + 1 && ! lines[last].alsoEntries
               && ! lines[last + 1].alsoEntries)
            ++last;
        warnings.push_back (first == last ? "history line " + std::to_string (lines[first].line) + " is damaged; skipped"
                                          : "history lines " + std::to_string (lines[first].line) + "-"
                                                + std::to_string (lines[last].line) + " are damaged; skipped");
        first = last + 1;
    }
    return warnings;
}
