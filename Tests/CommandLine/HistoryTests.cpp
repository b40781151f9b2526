// The history of updates: lines appended and read back, a damaged line
// skipped with a warning, the size bound, and two writers at once.

#include "History/HistoryLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class History : public testing::Test
{
protected:
    ~History() override { folder.deleteRecursively(); }

    static juce::var Entry (int number)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("uid", "VRX-" + juce::String (number));
        entry->setProperty ("outcome", "updated");
        return juce::var (entry);
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-history-" + juce::Uuid().toString());
    HistoryLog log { folder.getChildFile ("VRX Updater/history.jsonl") };
};

TEST_F (History, LinesComeBackInOrderAndADamagedOneIsSkipped)
{
    std::string error;
    EXPECT_TRUE (log.Read().entries.empty()) << "no file yet is an empty history";
    ASSERT_TRUE (log.Append ({ Entry (1), Entry (2) }, error)) << error;
    // A line cut short by a crash of some other writer, then a good one.
    log.File().appendText ("{\"uid\": \"VRX-cut\", \"outc\n");
    ASSERT_TRUE (log.Append ({ Entry (3) }, error)) << error;

    const auto contents = log.Read();
    ASSERT_EQ (contents.entries.size(), 3u);
    EXPECT_EQ (contents.entries[0]["uid"].toString(), "VRX-1");
    EXPECT_EQ (contents.entries[2]["uid"].toString(), "VRX-3");
    ASSERT_EQ (contents.warnings.size(), 1u);
    EXPECT_EQ (contents.warnings[0], "history line 3 is damaged; skipped");
}

// Past 1 MiB the oldest half goes; the newest line is always kept.
TEST_F (History, TheOldestHalfIsDroppedPastTheBound)
{
    std::string error;
    int written = 0;
    int64_t largest = 0;
    // Until an append crosses the bound and the file shrinks.
    while (log.File().getSize() >= largest && written < 100000)
    {
        largest = log.File().getSize();
        ASSERT_TRUE (log.Append ({ Entry (++written) }, error)) << error;
    }
    EXPECT_GT (largest, HistoryLog::maxBytes - 100);
    EXPECT_LE (log.File().getSize(), HistoryLog::maxBytes / 2);
    const auto contents = log.Read();
    EXPECT_TRUE (contents.warnings.empty());
    ASSERT_FALSE (contents.entries.empty());
    EXPECT_EQ (contents.entries.back()["uid"].toString(), "VRX-" + juce::String (written));
    EXPECT_NE (contents.entries.front()["uid"].toString(), "VRX-1");
}

// Two programs appending at once (each its own open file, as two processes
// have) lose no line and mix none; also across a trim.
TEST_F (History, TwoWritersAtOnceLoseNoLine)
{
    const auto writer = [this] (int first) {
        HistoryLog own (log.File());
        std::string error;
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE (own.Append ({ Entry (first + i), Entry (first + i) }, error)) << error;
    };
    std::thread a (writer, 0);
    std::thread b (writer, 100000);
    a.join();
    b.join();

    const auto contents = log.Read();
    EXPECT_TRUE (contents.warnings.empty());
    EXPECT_EQ (contents.entries.size(), 1200u);
    // A run's lines stay together.
    for (size_t i = 0; i + 1 < contents.entries.size(); i += 2)
        EXPECT_EQ (contents.entries[i]["uid"], contents.entries[i + 1]["uid"]) << i;
}

TEST_F (History, AFolderThatCannotBeMadeIsAnErrorNotACrash)
{
    folder.createDirectory();
    folder.getChildFile ("VRX Updater").replaceWithText ("a file where the folder should be");
    std::string error;
    EXPECT_FALSE (log.Append ({ Entry (1) }, error));
    EXPECT_NE (error.find ("cannot make the folder"), std::string::npos) << error;
}
}
