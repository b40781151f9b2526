#include "Json/JsonText.h"

#include <cstdint>

namespace
{
// Reads the integer that starts at `p`, if it is one; returns false when its
// value does not fit an int64 (JUCE would wrap it). A number with a fraction
// or an exponent is a double, which cannot wrap.
bool IntegerFits (const char*& p, const char* end)
{
    uint64_t value = 0;
    bool tooLarge = false;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        const unsigned digit = unsigned (*p - '0');
        if (value > (uint64_t (INT64_MAX) - digit) / 10)
            tooLarge = true;
        else
            value = value * 10 + digit;
        ++p;
    }
    const bool isDouble = p < end && (*p == '.' || *p == 'e' || *p == 'E');
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
        ++p;
    return p > start && (isDouble || ! tooLarge);
}

// Checks nesting and integers outside strings without recursing.
juce::String CheckShape (const char* p, const char* end)
{
    int depth = 0;
    char quote = 0;
    while (p < end)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\')
                ++p;
            else if (c == quote)
                quote = 0;
            ++p;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > JsonText::maxDepth)
                return "nested more than " + juce::String (JsonText::maxDepth) + " levels deep";
        }
        else if (c == ']' || c == '}')
            --depth;
        else if (c >= '0' && c <= '9')
        {
            if (! IntegerFits (p, end))
                return "a number is too large";
            continue;
        }
        ++p;
    }
    return {};
}
}

namespace JsonText
{
juce::String Parse (const juce::String& text, juce::var& result)
{
    result = juce::var();
    const size_t size = text.getNumBytesAsUTF8();
    if (size > maxSize)
        return "more than " + juce::String (maxSize / 1024) + " KiB of JSON";
    const char* begin = text.toRawUTF8();
    if (auto error = CheckShape (begin, begin + size); error.isNotEmpty())
        return "not JSON: " + error;
    if (const auto parsed = juce::JSON::parse (text, result); parsed.failed())
    {
        result = juce::var();
        return "not JSON: " + parsed.getErrorMessage();
    }
    return {};
}

juce::String ParseObject (const juce::String& text, juce::var& result)
{
    if (auto error = Parse (text, result); error.isNotEmpty())
        return error;
    if (! IsObject (result))
    {
        result = juce::var();
        return "must be a JSON object";
    }
    return {};
}

bool IsObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr && ! value.isArray();
}
}
