// The CoreFoundation calls as the unit-access code reads properties: strings in
// Mac Roman, byte strings, dictionary look-ups and equality.

#include "Platform/IOKit.h"
#include "Platform/Linux/CFObjects.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace
{
// Each test makes its own CoreFoundation objects, passes them through the platform layer's calls
// and compares the answers with what callers depend on. The string cases come from one parameter
// table, where each row says whether the direct pointer and the copy must work for a text and an
// encoding. The later tests cover buffer limits, equality, dictionary ownership and the aborts on
// misuse. Objects made in a test body are released there, while those of the death tests live in
// the child process that dies.
struct StringCase
{
    // UTF-8 bytes: the two bytes C3 A9 count as one UTF-16 unit, so "caf\xC3\xA9" has 5 bytes but
    // length 4.
    const char* text;
    CFStringEncoding encoding;
    bool hasPointer;     // CFStringGetCStringPtr gives the text
    bool copies;         // CFStringGetCString into length + 1 bytes succeeds
    CFIndex length;      // UTF-16 units
};

// gtest picks this up to describe a failing case; without it the parameter would be printed as raw
// bytes.
std::ostream& operator<< (std::ostream& out, const StringCase& c)
{
    return out << '"' << c.text << "\" in encoding " << std::hex << c.encoding;
}


class StringConversion : public testing::TestWithParam<StringCase>
{
};

// The pointer and the copy are checked separately because a caller tries the first and falls back
// on the second, and either may fail alone.
TEST_P (StringConversion, PointerCopyAndLengthAgree)
{
    const StringCase& c = GetParam();
    CFStringRef string = CFObjects::MakeString (c.text);
    EXPECT_EQ (CFStringGetLength (string), c.length);

    const char* pointer = CFStringGetCStringPtr (string, c.encoding);
    EXPECT_EQ (pointer != nullptr, c.hasPointer);
    if (pointer != nullptr)
    {
        EXPECT_STREQ (pointer, c.text);
    }

    // The unit-access code's fallback: a buffer of length + 1.
    std::vector<char> buffer (size_t (CFStringGetLength (string) + 1), 'x');
    // The buffer was filled with 'x', so the terminator that the comparison below needs can only
    // have come from the call.
    const bool copied = CFStringGetCString (string, buffer.data(), CFIndex (buffer.size()), c.encoding);
    EXPECT_EQ (copied, c.copies);
    if (copied)
    {
        EXPECT_STREQ (buffer.data(), c.text);
    }
    CFRelease (string);
}

// The empty text is the lower limit: length 0 gives a buffer of one byte, which the terminator
// fills, and its pointer must still not be null.
INSTANTIATE_TEST_SUITE_P (Texts, StringConversion, testing::Values (
    StringCase { "VRX-A008-0001", kCFStringEncodingMacRoman, true, true, 13 },
    StringCase { "", kCFStringEncodingMacRoman, true, true, 0 },
    StringCase { "caf\xC3\xA9", kCFStringEncodingMacRoman, false, false, 4 },   // not ASCII: counts as missing
    StringCase { "caf\xC3\xA9", kCFStringEncodingUTF8, true, false, 4 }));     // five bytes do not fit length + 1

// The text has 10 characters and needs 11 bytes with its terminator, so 10 bytes are refused
// outright and 11 are just enough.
TEST (CoreFoundation, CStringRefusesABufferTooSmall)
{
    CFStringRef string = CFSTR ("VRX_Driver");
    char buffer[10];
    EXPECT_FALSE (CFStringGetCString (string, buffer, sizeof buffer, kCFStringEncodingMacRoman));
    char fits[11];
    EXPECT_TRUE (CFStringGetCString (string, fits, sizeof fits, kCFStringEncodingMacRoman));
    EXPECT_STREQ (fits, "VRX_Driver");
}

TEST (CoreFoundation, EqualityComparesContentAndType)
{
    CFStringRef made = CFStringCreateWithCString (kCFAllocatorDefault, "VRX_Driver", kCFStringEncodingMacRoman);
    const UInt8 bytes[] = { 'V', 'R', 'X' };
    CFDataRef data = CFDataCreate (kCFAllocatorDefault, bytes, 3);

    EXPECT_TRUE (CFEqual (made, CFSTR ("VRX_Driver")));
    EXPECT_FALSE (CFEqual (made, CFSTR ("VRX_Drive")));
    // The bytes spell the same three letters, but a string never equals a data object.
    EXPECT_FALSE (CFEqual (CFSTR ("VRX"), data));
    // This compares pointers, not content: equal literals must give one and the same constant
    // object.
    EXPECT_EQ (CFSTR ("VRX_Driver"), CFSTR ("VRX_Driver"));
    CFRelease (CFSTR ("VRX_Driver"));   // constants survive a release
    EXPECT_TRUE (CFEqual (made, CFSTR ("VRX_Driver")));
    CFRelease (made);
    CFRelease (data);
}

TEST (CoreFoundation, DictionaryLooksUpByKeyContentAndKeepsItsValues)
{
    CFMutableDictionaryRef dictionary = VrxCFDictionaryCreateMutable();
    CFObjects::Put (dictionary, "device UID", CFObjects::MakeString ("first"));
    // The same key again replaces the value, so the count below is 2 and not 3.
    CFObjects::Put (dictionary, "device UID", CFObjects::MakeString ("second"));
    // Low byte first: 0x08 | 0xA0 << 8 gives 0xA008, as the read further down puts it together.
    const UInt8 id[] = { 0x08, 0xA0 };
    CFObjects::Put (dictionary, "device-id", CFDataCreate (kCFAllocatorDefault, id, 2));

    EXPECT_EQ (CFDictionaryGetCount (dictionary), 2);
    EXPECT_STREQ (CFStringGetCStringPtr (static_cast<CFStringRef> (CFDictionaryGetValue (dictionary, CFSTR ("device UID"))),
                                         kCFStringEncodingMacRoman), "second");
    EXPECT_EQ (CFDictionaryGetValue (dictionary, CFSTR ("missing")), nullptr);

    // A look-up only lends its value, so it has to be retained before the dictionary goes.
    auto deviceId = static_cast<CFDataRef> (CFDictionaryGetValue (dictionary, CFSTR ("device-id")));
    CFRetain (deviceId);
    CFRelease (dictionary);   // the retained value outlives its dictionary
    UInt8 read[2] = {};
    CFDataGetBytes (deviceId, CFRangeMake (0, 2), read);
    EXPECT_EQ (read[0] | read[1] << 8, 0xA008);
    EXPECT_EQ (CFDataGetLength (deviceId), 2);
    // Bytes 1 and 2 are asked for, but the data ends after byte 1; the call must refuse the whole
    // range and not copy the part that exists.
    UInt8 untouched[3] = { 1, 2, 3 };
    CFDataGetBytes (deviceId, CFRangeMake (1, 2), untouched);   // beyond the end: nothing copied
    EXPECT_EQ (untouched[0], 1);
    CFRelease (deviceId);
}

// A NULL where these calls need an object crashes a Mac; here it aborts, so
// that a misuse fails the tests.
TEST (CoreFoundationDeathTest, NullWhereAnObjectIsNeededAborts)
{
    // This style runs the test program afresh for each death check instead of only forking, which
    // matters once the process has threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Each name is also the start of the message its call must print. The lambdas capture nothing,
    // so they convert to plain function pointers.
    const struct
    {
        const char* call;
        void (*misuse)();
    } cases[] = {
        { "CFRelease", [] { CFRelease (nullptr); } },
        { "CFRetain", [] { CFRetain (nullptr); } },
        { "CFEqual", [] { CFEqual (CFSTR ("VRX"), nullptr); } },
        { "CFEqual", [] { CFEqual (nullptr, CFSTR ("VRX")); } },
        { "CFGetTypeID", [] { CFGetTypeID (nullptr); } },
        { "CFDictionaryGetValue", [] { CFDictionaryGetValue (nullptr, CFSTR ("device UID")); } },
    };
    for (const auto& c : cases)
        EXPECT_DEATH (c.misuse(), std::string (c.call) + ": NULL argument") << c.call;
}

// Releasing an object twice, or one this layer never made, aborts at once.
TEST (CoreFoundationDeathTest, ReleasingAnObjectThatIsNotAliveAborts)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const struct
    {
        const char* call;
        void (*misuse)();
    } cases[] = {
        { "CFRelease", [] {
              // Made inside the misuse, so the object exists in the dying child process alone and
              // the parent has nothing to release.
              CFStringRef string = CFObjects::MakeString ("VRX");
              CFRelease (string);
              CFRelease (string);
          } },
        { "CFRetain", [] {
              CFDataRef data = CFObjects::MakeData ({ 1, 2 });
              CFRelease (data);
              CFRetain (data);
          } },
        { "CFRelease", [] {
              // A valid address that is not null, so it is the look-up among live objects that has
              // to reject it.
              static const int notAnObject = 0;
              CFRelease (&notAnObject);
          } },
    };
    for (const auto& c : cases)
        EXPECT_DEATH (c.misuse(), std::string (c.call) + ": 0x[0-9a-f]+ is no live object") << c.call;
}

// A Mac may withhold any string's own text; the copy still works.
TEST (CoreFoundation, APointerMayBeWithheldAndTheCopyStillWorks)
{
    CFStringRef string = CFObjects::MakeString ("VRX-A008-0001");
    // The switch takes no string, so it is turned off again below before other code asks for a
    // pointer.
    VrxWithholdCStringPointers (true);
    EXPECT_EQ (CFStringGetCStringPtr (string, kCFStringEncodingMacRoman), nullptr);
    // 13 characters and the terminator.
    char buffer[14];
    EXPECT_TRUE (CFStringGetCString (string, buffer, sizeof buffer, kCFStringEncodingMacRoman));
    VrxWithholdCStringPointers (false);
    EXPECT_STREQ (buffer, "VRX-A008-0001");
    // The same string gives its pointer again, so withholding changes the answer and not the
    // object.
    EXPECT_NE (CFStringGetCStringPtr (string, kCFStringEncodingMacRoman), nullptr);
    CFRelease (string);
}
}
