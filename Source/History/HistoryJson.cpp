/*
 * A recursive-descent parser that goes through the text once, from its first byte to its last. The
 * reading functions move a shared cursor past what they accept, and a false from one of them ends
 * the whole parse, so nothing backtracks. With values wanted it builds juce::var trees; without,
 * it checks the same grammar and skips the costly conversions. Property names and their last
 * string values outlive a parse, in the HistoryJson that is used for line after line.
 */
#include "History/HistoryJson.h"

#include <charconv>
#include <climits>
#include <cstdint>

namespace
{
using Names = std::vector<HistoryJson::Name>;

// Made for one text, which must outlive it, as the cursor and the unescaped strings point into it.
class JsonParser final
{
public:
    JsonParser (std::string_view text, bool makeValues, Names& namesMet)
        : at (text.data()), end (text.data() + text.size()), make (makeValues), names (namesMet)
    {
    }

    // The one object of the text, and nothing after it.
    bool Whole (juce::var& value)
    {
        SkipBlanks();
        // Value would take an array, a string or a number as well, so the opening brace is tested
        // here to let only an object through.
        if (at == end || *at != '{' || ! Value (value, 0))
            return false;
        SkipBlanks();
        return at == end;
    }

private:
    // Bounds the recursion between Value, Object and Array. The outermost object has depth 0, so
    // depth 31 is the 32nd level and a bracket at depth 32 is refused.
    static constexpr int deepest = 32;
    static constexpr size_t namesKept = 64;
    // Can never be an index, since at most 64 names are kept.
    static constexpr size_t unknown = SIZE_MAX;

    void SkipBlanks()
    {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }

    bool Take (char c)
    {
        if (at == end || *at != c)
            return false;
        ++at;
        return true;
    }

    bool Word (std::string_view word)
    {
        // The length is compared first so that the view cannot reach past the end. What follows
        // the word is not looked at: in "truex" the x is left for the caller, which expects a
        // comma or a closing bracket and refuses it.
        if (size_t (end - at) < word.size() || std::string_view (at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }

    static bool IsDigit (char c) { return c >= '0' && c <= '9'; }

    bool Digits()
    {
        const char* first = at;
        while (at < end && IsDigit (*at))
            ++at;
        return at > first;
    }

    bool Value (juce::var& value, int depth)
    {
        SkipBlanks();
        if (at == end)
            return false;
        switch (*at)
        {
            case '{':
                return Object (value, depth);
            case '[':
                return Array (value, depth);
            case '"':
            {
                std::string_view text;
                if (! String (text))
                    return false;
                // Converted at once, because the view may lie in `unescaped`, which the next
                // string with an escape overwrites.
                if (make)
                    value = Text (text);
                return true;
            }
            case 't':
                value = true;
                return Word ("true");
            case 'f':
                value = false;
                return Word ("false");
            case 'n':
                value = juce::var();
                return Word ("null");
            default:
                return Number (value);
        }
    }

    bool Object (juce::var& value, int depth)
    {
        if (depth >= deepest)
            return false;
        ++at;
        juce::DynamicObject* object = nullptr;
        // The var holds the reference that keeps the object alive; `object` is a plain pointer for
        // adding properties. If the parse fails, the half-filled object goes with the var.
        if (make)
            value = object = new juce::DynamicObject();
        SkipBlanks();
        if (Take ('}'))
            return true;
        for (;;)
        {
            SkipBlanks();
            std::string_view key;
            if (at == end || *at != '"' || ! String (key) || key.empty())
                return false;
            // Found before the value is read, which may reuse the room the
            // key is in. A kept name stays where it is (`names` never grows
            // past the room reserved for it).
            const size_t known = make ? Known (key) : unknown;
            // Needed once the 64 places are taken: the identifier is made for this property alone.
            // In a mere check no identifier is made, and the blank one is never used.
            const juce::Identifier unkept = make && known == unknown ? MadeName (key) : juce::Identifier();
            const juce::Identifier& name = known != unknown ? names[known].identifier : unkept;
            SkipBlanks();
            if (! Take (':'))
                return false;
            SkipBlanks();
            juce::var item;
            if (known != unknown && at < end && *at == '"')
            {
                std::string_view text;
                if (! String (text))
                    return false;
                // When the value repeats, the juce::String made earlier is handed out again and
                // its characters are shared. A thousand entries in a row with "mode":"file"
                // convert "file" once. A newly met name starts with both copies empty, so they
                // agree from the beginning.
                if (text != names[known].lastText)
                {
                    names[known].lastText.assign (text);
                    names[known].last = Text (text);
                }
                item = names[known].last;
            }
            else if (! Value (item, depth + 1))
            {
                return false;
            }
            // A name that occurs twice in one object keeps its last value, as set() replaces the
            // earlier one.
            if (make)
                object->getProperties().set (name, std::move (item));
            SkipBlanks();
            // Without a comma only the closing brace will do. After a comma the loop demands a
            // quote, so a trailing comma is refused.
            if (! Take (','))
                return Take ('}');
        }
    }

    bool Array (juce::var& value, int depth)
    {
        if (depth >= deepest)
            return false;
        ++at;
        juce::Array<juce::var> items;
        SkipBlanks();
        // The empty array is settled here, because the loop insists on a value each time round:
        // "[1,]" fails when Value meets the bracket.
        if (! Take (']'))
        {
            for (;;)
            {
                juce::var item;
                if (! Value (item, depth + 1))
                    return false;
                if (make)
                    items.add (std::move (item));
                SkipBlanks();
                if (Take (']'))
                    break;
                if (! Take (','))
                    return false;
            }
        }
        if (make)
            value = std::move (items);
        return true;
    }

    // From the opening quote; `text` is the string in UTF-8, its escapes
    // resolved (in `unescaped` when it had any).
    bool String (std::string_view& text)
    {
        // Most of the work is saved here: a string without escapes is returned as a view into the
        // text, uncopied. Otherwise the part scanned so far is copied and the loop below goes on
        // from the first backslash.
        const char* first = ++at;
        while (at < end && *at != '"' && *at != '\\' && static_cast<unsigned char> (*at) >= 0x20)
            ++at;
        if (at < end && *at == '"')
        {
            text = std::string_view (first, size_t (at++ - first));
            return true;
        }
        unescaped.assign (first, at);
        for (;;)
        {
            // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
            // negative and be taken for control characters, which are refused here when they stand
            // unescaped.
            if (at == end || static_cast<unsigned char> (*at) < 0x20)
                return false;
            const char c = *at++;
            if (c == '"')
                break;
            if (c != '\\')
            {
                unescaped += c;
                continue;
            }
            if (at == end)
                return false;
            switch (*at++)
            {
                case '"': unescaped += '"'; break;
                case '\\': unescaped += '\\'; break;
                case '/': unescaped += '/'; break;
                case 'b': unescaped += '\b'; break;
                case 'f': unescaped += '\f'; break;
                case 'n': unescaped += '\n'; break;
                case 'r': unescaped += '\r'; break;
                case 't': unescaped += '\t'; break;
                case 'u':
                    if (! Escaped())
                        return false;
                    break;
                default:
                    return false;
            }
        }
        text = unescaped;
        return true;
    }

    bool CodeUnit (uint32_t& unit)
    {
        if (end - at < 4)
            return false;
        // from_chars stops at the first character that is not a hex digit, so "12G4" ends early
        // and the comparison with at + 4 refuses it.
        const auto [last, problem] = std::from_chars (at, at + 4, unit, 16);
        if (problem != std::errc() || last != at + 4)
            return false;
        at += 4;
        return true;
    }

    // "\uXXXX", a surrogate pair taken whole; a NUL is refused, as JUCE's
    // strings end there.
    bool Escaped()
    {
        uint32_t code = 0;
        // A low surrogate may only come second in a pair, so one met first is refused; a high one
        // without its partner fails below.
        if (! CodeUnit (code) || code == 0 || (code >= 0xDC00 && code < 0xE000))
            return false;
        if (code >= 0xD800 && code < 0xDC00)
        {
            uint32_t low = 0;
            if (! Take ('\\') || ! Take ('u') || ! CodeUnit (low) || low < 0xDC00 || low >= 0xE000)
                return false;
            // Each half gives ten bits. For D83D DE00, 0x3D shifted by ten is 0xF400 and the low
            // half gives 0x200, so the sum is 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        // Four bytes hold the longest UTF-8 character. write() moves the pointer on, so its
        // distance from the start is the length; no NUL is added.
        char bytes[4];
        juce::CharPointer_UTF8 into (bytes);
        into.write (juce::juce_wchar (code));
        unescaped.append (bytes, size_t (into.getAddress() - bytes));
        return true;
    }

    bool Number (juce::var& value)
    {
        const char* first = at;
        Take ('-');
        if (at == end || ! IsDigit (*at))
            return false;
        // Nothing more is taken after a leading zero: "012" stops before the 1, which the caller
        // refuses.
        if (! Take ('0'))
            Digits();
        bool whole = true;
        if (Take ('.'))
        {
            whole = false;
            if (! Digits())
                return false;
        }
        if (at < end && (*at == 'e' || *at == 'E'))
        {
            whole = false;
            ++at;
            if (! Take ('+'))
                Take ('-');
            if (! Digits())
                return false;
        }
        if (! make)
            return true;
        if (whole)
        {
            int64_t number = 0;
            // A whole number too large for int64, such as 9223372036854775808, fails here and
            // falls through to be read as a double.
            if (std::from_chars (first, at, number).ec == std::errc())
            {
                // 2147483647 still becomes an int, 2147483648 an int64.
                value = number >= INT_MIN && number <= INT_MAX ? juce::var (int (number)) : juce::var (juce::int64 (number));
                return true;
            }
        }
        // Read as JUCE reads a double, whatever the C locale says.
        const std::string digits (first, at);
        auto reading = juce::CharPointer_UTF8 (digits.c_str());
        value = juce::CharacterFunctions::readDoubleValue (reading);
        return true;
    }

    static juce::String Text (std::string_view text)
    {
        // The length fits an int: ReadObject refuses longer texts, and resolving escapes never
        // makes a string longer than it was written.
        return text.empty() ? juce::String() : juce::String::fromUTF8 (text.data(), int (text.size()));
    }

    static juce::Identifier MadeName (std::string_view key) { return juce::Identifier (Text (key)); }

    // Where `key` is among the names met so far, kept there if it is new and
    // there is room; `unknown` when it is not kept.
    size_t Known (std::string_view key)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].text == key)
                return i;
        if (names.size() == namesKept)
            return unknown;
        // Allocates on the first name and does nothing afterwards. Object holds a reference to a
        // kept identifier while nested values add names, and that reference would dangle if the
        // vector moved.
        names.reserve (namesKept);
        names.push_back ({ std::string (key), MadeName (key), {}, {} });
        return names.size() - 1;
    }

    const char* at;
    const char* const end;
    const bool make;
    Names& names;
    std::string unescaped;
};
}

bool HistoryJson::ReadObject (std::string_view text, juce::var* entry)
{
    // The bytes are checked as UTF-8 once, here, so the parser can pass those of 0x80 and above
    // through unexamined.
    if (text.size() > size_t (INT_MAX) || ! juce::CharPointer_UTF8::isValidString (text.data(), int (text.size())))
        return false;
    juce::var value;
    if (! JsonParser (text, entry != nullptr, names).Whole (value))
        return false;
    // Set only on success; after a failed read the caller's var is as it was.
    if (entry != nullptr)
        *entry = std::move (value);
    return true;
}
