/*
 * Guards JUCE's JSON parser by refusing input that is too large, too deep or malformed before the
 * parser sees it. Bytes pass a size limit and the UTF-8 check, become a JUCE string, and then join
 * the path of text that is a string already: the size again, a flat scan of nesting and integers,
 * and at last the parser. A failure returns an error text and leaves the result void, so a caller
 * never sees a half-read value.
 */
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
        // Tests before multiplying, so value itself cannot overflow: after 922337203685477580 a 7
        // still gives INT64_MAX, but an 8 lowers the bound to 922337203685477579 and sets the
        // flag.
        if (value > (uint64_t (INT64_MAX) - digit) / 10)
            tooLarge = true;
        else
            value = value * 10 + digit;
        ++p;
    }
    const bool isDouble = p < end && (*p == '.' || *p == 'e' || *p == 'E');
    // Takes in the exponent too, or the digits after the e in 1e5 would come back to the caller as
    // a new integer.
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
        ++p;
    return p > start && (isDouble || ! tooLarge);
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// and no NUL, which would cut the text short.
bool IsUtf8 (const unsigned char* p, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const unsigned char c = p[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            // E0 80 would begin an overlong form and ED A0 a surrogate (U+D800), so these lead
            // bytes narrow the range of the second byte.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        // The length test comes first, so a sequence cut off at the end, such as E2 82, is refused
        // before a missing byte is read.
        if (size - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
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
            // Skips the escaped character as well, so that an escaped quote does not end the
            // string.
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
            // IntegerFits has already moved p past the number.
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

bool ToText (const std::string& bytes, juce::String& text)
{
    // fromUTF8 takes its length as an int, hence the upper bound.
    if (bytes.size() > size_t (INT32_MAX) || ! IsUtf8 (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size()))
        return false;
    text = juce::String::fromUTF8 (bytes.data(), int (bytes.size()));
    return true;
}

juce::String Parse (const std::string& bytes, juce::var& result)
{
    result = juce::var();
    // Refused here, before the UTF-8 scan and the conversion go through it.
    if (bytes.size() > maxSize)
        return "more than " + juce::String (maxSize / 1024) + " KiB of JSON";
    juce::String text;
    if (! ToText (bytes, text))
        return "not JSON: not UTF-8 text";
    return Parse (text, result);
}

juce::String ParseObject (const std::string& bytes, juce::var& result)
{
    if (auto error = Parse (bytes, result); error.isNotEmpty())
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
