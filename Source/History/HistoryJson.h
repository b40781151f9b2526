#pragma once

// A line of the history read as JSON: a strict reader, quicker than a general
// one on the thousands of small objects a history holds. It takes exactly
// what JSON allows (one value and nothing after it, in UTF-8, nested at most
// 32 deep) and makes the values juce::JSON::parse makes: objects as
// DynamicObject, arrays as arrays, whole numbers as int (int64 when larger),
// other numbers as double, null as void.

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

class HistoryJson final
{
public:
    // True when `text` is one JSON object; its value goes into `entry` unless
    // `entry` is null (a check alone is quicker still).
    bool ReadObject (std::string_view text, juce::var* entry);

    // A property name met before. A history repeats a dozen names thousands
    // of times (and making a juce::Identifier looks its name up in a pool
    // shared by the whole program, behind a lock), and most of their values
    // too: the last string value of each is kept and shared by the next entry
    // that has it.
    struct Name
    {
        std::string text;
        juce::Identifier identifier;
        std::string lastText;
        juce::String last;
    };

private:
    std::vector<Name> names;
};
