// The support report writes the user's home folder `~`: in every text of the
// document, wherever it stands, but only as a whole folder.

#include "CommandLine/SupportReport.h"

#include <gtest/gtest.h>

namespace
{
// Checks how WithHomeAsTilde rewrites paths, first with a table of single strings and then with a
// nested document. A home folder counts only where its name ends, so /home/ann becomes ~ while
// /home/anna stays. A home that is empty or just "/" changes nothing.
struct TildeCase
{
    const char* name;
    const char* home;
    const char* text;
    const char* expected;
};

TEST (HomeAsTilde, EveryWholeHomeFolderInATextIsWrittenTilde)
{
    const TildeCase cases[] = {
        { "APathInIt", "/home/ann", "/home/ann/.local/state/VRX Updater/history.jsonl", "~/.local/state/VRX Updater/history.jsonl" },
        { "TheFolderItself", "/home/ann", "/home/ann", "~" },
        { "InsideWords", "/home/ann", "skipped 2 damaged lines of /home/ann/h.jsonl (line 8)", "skipped 2 damaged lines of ~/h.jsonl (line 8)" },
        { "TwiceInOneText", "/home/ann", "/home/ann/a and /home/ann/b", "~/a and ~/b" },
        { "AnotherUsersFolderIsLeft", "/home/ann", "/home/anna/x and /home/ann2", "/home/anna/x and /home/ann2" },
        { "ARootHomeWouldHideEveryPath", "/", "/tmp/units.sock", "/tmp/units.sock" },
        { "NoHome", "", "/tmp/units.sock", "/tmp/units.sock" },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // The function takes and returns a juce::var, so a plain string goes through the same call
        // as a whole document.
        EXPECT_EQ (SupportReport::WithHomeAsTilde (juce::String (row.text), row.home).toString(), row.expected);
    }
}

TEST (HomeAsTilde, ReachesTheTextsInsideListsAndObjects)
{
    const juce::var document = juce::JSON::parse (R"({"file": "/home/ann/f", "n": 3, "none": null, "flag": true,
                                                      "list": ["/home/ann/a", {"deep": "/home/ann"}]})");
    // Comparing the whole document as one line of JSON also shows that the number, null and flag
    // pass through unchanged and that the properties keep their order.
    EXPECT_EQ (juce::JSON::toString (SupportReport::WithHomeAsTilde (document, "/home/ann"), true),
               R"({"file": "~/f", "n": 3, "none": null, "flag": true, "list": ["~/a", {"deep": "~"}]})");
}
}
