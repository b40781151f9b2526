#pragma once

// Names in a sentence: "A", "A and B", "A, B and C". The words of the
// engine, the questions and the command line list units this one way.

#include <string>
#include <vector>

inline std::string ListedWithAnd (std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to)
{
    std::string text;
    for (auto at = from; at != to; ++at)
        text += (at == from ? "" : at + 1 == to ? " and " : ", ") + *at;
    return text;
}

inline std::string ListedWithAnd (const std::vector<std::string>& names)
{
    return ListedWithAnd (names.begin(), names.end());
}
