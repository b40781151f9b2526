// The history of updates: lines appended and read back, a damaged line
// skipped with a warning, the size bound, two writers at once, the damage a
// crash, a power loss or a full disk leaves, a history that is not a plain
// file of the user's, and each unit's own time in UTC.

#include "History/HistoryJson.h"
#include "History/HistoryLog.h"
#include "History/UpdateRecords.h"

#include "ProgramRun.h"
#include "SchemaCheck.h"

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// Past 1 MiB the oldest half goes; the newest line is always kept. One large
// run brings the history close to the bound, so that single appends (each
// synced to the disk) cross it soon.
TEST_F (History, TheOldestHalfIsDroppedPastTheBound)
{
    std::string error;
    int written = 0;
    std::vector<juce::var> large;
    while (int64_t (large.size() + 1) * 40 < HistoryLog::maxBytes - 2000)
        large.push_back (Entry (++written));
    ASSERT_TRUE (log.Append (large, error)) << error;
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

// A line of the history reads as juce::JSON::parse reads it when it is one
// JSON object, and is damaged when it is anything else.
TEST (HistoryJsonLine, ReadsExactlyOneJsonObject)
{
    const std::string objects[] = {
        R"({"uid":"VRX-1","outcome":"updated","seconds":4.012,"large":2147483648,"small":-7,"e":1.5E3,"f":2e-2})",
        R"({ "a" : [ 1, "two", null, true, false, { "b": [] } ] , "c":{} })",
        R"({"text":"quote \" backslash \\ slash \/ \b\f\n\r\t \u0001 é \u00e9 \ud83d\ude00"})",
        R"({"empty":"","zero":0,"negative zero":-0.0,"same":1,"same":2})",
    };
    HistoryJson json;
    for (const std::string& text : objects)
    {
        juce::var mine, juces;
        ASSERT_TRUE (json.ReadObject (text, &mine)) << text;
        ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (text.data(), int (text.size())), juces).wasOk()) << text;
        EXPECT_EQ (juce::JSON::toString (mine), juce::JSON::toString (juces)) << text;
        EXPECT_TRUE (json.ReadObject (text, nullptr)) << text;
    }
    const std::string damaged[] = {
        "", "{", "}", "[]", R"("text")", "{}{}", R"({"a":1} x)", R"({"a":1,})", R"({"a" 1})", R"({a:1})", R"({"":1})",
        R"({"a":01})", R"({"a":+1})", R"({"a":1.})", R"({"a":.5})", R"({"a":1e})", R"({"a":"\x"})", R"({"a":"\ud800"})",
        R"({"a":"\udc00x"})", R"({"a":"\u0000"})", R"({"a":"\u12G4"})", "{\"a\":\"tab\tinside\"}", R"({"a":tru})",
        R"({"a":"unterminated})", "{\"a\":\"\xff\"}", R"({"a":[1,]})", R"({"a":[1 2]})",
        // Deeper than any entry: refused rather than followed down.
        R"({"a":)" + std::string (40, '[') + std::string (40, ']') + "}",
    };
    for (const std::string& text : damaged)
    {
        juce::var value;
        EXPECT_FALSE (json.ReadObject (text, &value)) << text;
        EXPECT_FALSE (json.ReadObject (text, nullptr)) << text;
    }
}

std::string EarlierUid (int number)
{
    char uid[32];
    std::snprintf (uid, sizeof uid, "VRX-old-%04d", number);
    return uid;
}

// An earlier entry as a run writes it, about 270 bytes with its newline.
std::string EarlierLine (int number)
{
    return R"({"time":"2026-12-16T19:27:16.585Z","source":"command line","mode":"standard","uid":")" + EarlierUid (number)
         + R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
           R"j("imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"","seconds":4.012})j"
           "\n";
}

std::string EarlierLines (int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += EarlierLine (i);
    return text;
}

std::string RandomBytes (size_t count)
{
    std::mt19937 bytes (7);
    std::string text (count, '\0');
    for (char& c : text)
        c = char (bytes() & 0xFF);
    return text;
}

// Everything under `root` as lstat sees it, symbolic links not followed:
// path -> kind, owner and content (a link's target).
std::map<std::string, std::string> Snapshot (const fs::path& root, const fs::path& leftOut)
{
    std::map<std::string, std::string> seen;
    for (const auto& item : fs::recursive_directory_iterator (root))
    {
        if (item.path() == leftOut)
            continue;
        struct stat about {};
        ::lstat (item.path().c_str(), &about);
        std::string what = std::to_string (about.st_uid) + " " + std::to_string (about.st_nlink) + " ";
        if (item.is_symlink())
        {
            what += "link to " + fs::read_symlink (item.path()).string();
        }
        else if (item.is_regular_file())
        {
            std::stringstream text;
            text << std::ifstream (item.path(), std::ios::binary).rdbuf();
            what += "file " + text.str();
        }
        else
        {
            what += item.is_directory() ? "folder" : "other";
        }
        seen[item.path().string()] = what;
    }
    return seen;
}

// What ordinary damage leaves: a run appended afterwards is read back whole
// and last, every earlier entry stays unless the bound drops the oldest, and
// nothing outside the history changes. A history that is not a plain file of
// the user's is refused, named in the error, and left exactly as it was.
TEST_F (History, DamageNeverCostsTheNewestEntries)
{
    enum class Shape
    {
        PlainFile,
        LinkToAnotherFile,     // history.jsonl is a symbolic link to elsewhere.jsonl
        SecondNameOfAnother,   // history.jsonl is a hard link to elsewhere.jsonl
        Fifo,
        OtherUsersFile
    };
    struct Damage
    {
        const char* name;
        Shape shape;
        int earlier;                // valid lines written before the damage
        std::string damage;         // what comes after them
        size_t warnings;            // damaged lines reported when read after the append
        bool trimmed;               // the append crosses the bound: the oldest entries go
        const char* refusal;        // for a refused history, what the error says about it
    };
    const std::string nuls (4096, '\0');   // what a power loss leaves
    const std::vector<Damage> rows {
        // A full disk or a killed writer: the torn line stays one damaged line.
        { "TornLastLine", Shape::PlainFile, 2, R"({"time":"x","mode":"stand)", 1, false, nullptr },
        // The NULs carry nothing and are cut off: no damaged line is left.
        { "NulTailAfterTenLines", Shape::PlainFile, 10, nuls, 0, false, nullptr },
        { "NulTailPastTheBound", Shape::PlainFile, 4100, nuls, 0, true, nullptr },
        { "TornLineAndNulTail", Shape::PlainFile, 3, R"({"time":"x")" + nuls, 1, false, nullptr },
        // Junk goes with the trim.
        { "RandomBytes", Shape::PlainFile, 0, RandomBytes (2 << 20), 0, true, nullptr },
        { "OneHugeLineWithoutNewline", Shape::PlainFile, 0, R"({"time":")" + std::string (3 << 20, 'a'), 0, true, nullptr },
        { "SymbolicLink", Shape::LinkToAnotherFile, 3, "", 0, false, "is a symbolic link" },
        { "HardLink", Shape::SecondNameOfAnother, 3, "", 0, false, "has other names" },
        { "OwnedByAnotherUser", Shape::OtherUsersFile, 3, "", 0, false, "belongs to another user" },
        { "Fifo", Shape::Fifo, 0, "", 0, false, "is not a regular file" },
    };
    const fs::path root = folder.getFullPathName().toStdString();
    const fs::path history = log.File().getFullPathName().toStdString();
    const fs::path elsewhere = root / "elsewhere.jsonl";

    for (const Damage& row : rows)
    {
        SCOPED_TRACE (row.name);
        fs::remove_all (root);
        fs::create_directories (history.parent_path());
        const std::string prepared = EarlierLines (row.earlier) + row.damage;
        const fs::path written = row.shape == Shape::PlainFile || row.shape == Shape::OtherUsersFile ? history : elsewhere;
        if (row.shape == Shape::Fifo)
            ASSERT_EQ (::mkfifo (history.c_str(), 0600), 0);
        else
            std::ofstream (written, std::ios::binary) << prepared;
        if (row.shape == Shape::LinkToAnotherFile)
            fs::create_symlink (elsewhere, history);
        if (row.shape == Shape::SecondNameOfAnother)
            fs::create_hard_link (elsewhere, history);
        if (row.shape == Shape::OtherUsersFile && ::chown (history.c_str(), 65534, 65534) != 0)
        {
            std::cout << "[ SKIPPED  ] " << row.name << ": only root can give a file to another user\n";
            continue;
        }
        const bool refused = row.refusal != nullptr;
        const auto before = Snapshot (root, refused ? fs::path() : history);

        std::string error;
        const bool appended = log.Append ({ Entry (1), Entry (2) }, error);
        const auto contents = log.Read();
        if (refused)
        {
            EXPECT_FALSE (appended);
            EXPECT_NE (error.find (history.string()), std::string::npos) << error;
            EXPECT_NE (error.find (row.refusal), std::string::npos) << error;
            EXPECT_EQ (Snapshot (root, {}), before) << "a refused history and everything around it stay as they were";
            EXPECT_TRUE (contents.entries.empty()) << "a refused history is not read either";
            EXPECT_EQ (contents.warnings.size(), 1u);
            for (const std::string& warning : contents.warnings)
                EXPECT_NE (warning.find (row.refusal), std::string::npos) << warning;
            continue;
        }
        EXPECT_TRUE (appended) << error;
        EXPECT_EQ (Snapshot (root, history), before) << "only the history itself changes";

        // The run, whole and last; before it the newest earlier entries, in
        // order, up to the last one.
        std::vector<std::string> uids;
        for (const juce::var& entry : contents.entries)
            uids.push_back (entry["uid"].toString().toStdString());
        const bool runIsLast = uids.size() >= 2 && uids[uids.size() - 2] == "VRX-1" && uids.back() == "VRX-2";
        EXPECT_TRUE (runIsLast) << "the run is not read back last";
        const int kept = int (uids.size()) - (runIsLast ? 2 : 0);
        std::vector<std::string> newestEarlier;
        for (int number = row.earlier - kept + 1; number <= row.earlier; ++number)
            newestEarlier.push_back (EarlierUid (number));
        EXPECT_TRUE (std::equal (newestEarlier.begin(), newestEarlier.end(), uids.begin()))
            << "the earlier entries read back are not the newest ones in order";
        if (row.trimmed)
        {
            EXPECT_LT (kept, std::max (row.earlier, 1)) << "the bound drops the oldest";
            EXPECT_LE (log.File().getSize(), HistoryLog::maxBytes / 2);
        }
        else
        {
            EXPECT_EQ (kept, row.earlier);
        }
        if (row.earlier > 100)
        {
            EXPECT_GT (kept, 1000) << "the newest half of the earlier entries stays";
        }
        EXPECT_EQ (contents.warnings.size(), row.warnings);
        for (const std::string& warning : contents.warnings)
            EXPECT_NE (warning.find ("is damaged; skipped"), std::string::npos) << warning;
    }
}

// A reader skips what damage left (runs of NULs, junk), with one warning per
// stretch of damaged lines, and reads every entry after it, also one that an
// older writer put right after a tail of NULs.
TEST_F (History, ReadersSkipDamageAndReadOn)
{
    fs::create_directories (fs::path (log.File().getFullPathName().toStdString()).parent_path());
    std::ofstream (log.File().getFullPathName().toStdString(), std::ios::binary)
        << EarlierLine (1) + std::string (4096, '\0') + EarlierLine (2) + "junk\n\x01\x02\xff\n{\"uid\":\n" + EarlierLine (3)
               + std::string (100, '\0');

    const auto contents = log.Read();
    std::vector<std::string> uids;
    for (const juce::var& entry : contents.entries)
        uids.push_back (entry["uid"].toString().toStdString());
    EXPECT_EQ (uids, (std::vector<std::string> { EarlierUid (1), EarlierUid (2), EarlierUid (3) }));
    EXPECT_EQ (contents.warnings, (std::vector<std::string> { "history line 2 is damaged; skipped",
                                                              "history lines 3-5 are damaged; skipped",
                                                              "history line 7 is damaged; skipped" }));
}

// "2026-12-16T19:27:16.585Z" read as UTC; nullopt for any other form.
std::optional<std::chrono::system_clock::time_point> UtcTime (const juce::String& text)
{
    std::tm parts {};
    int milliseconds = 0;
    char zone = 0;
    int end = 0;
    if (text.length() != 24
        || std::sscanf (text.toRawUTF8(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                        &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &milliseconds, &zone, &end)
               != 8
        || zone != 'Z' || end != 24)
        return std::nullopt;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return std::chrono::system_clock::from_time_t (::timegm (&parts)) + std::chrono::milliseconds (milliseconds);
}

// Each unit's entry carries the moment its own outcome was settled, in UTC
// whatever the local zone: a unit passed over at the start of a run and one
// updated after it are apart by at least that update's own duration.
TEST_F (History, EveryUnitHasItsOwnTimeInUtc)
{
    // New York's rule, spelled out so that no zone database is needed.
    const ScopedVariable zone ("TZ", "EST5EDT,M3.2.0,M11.1.0");
    const ScopedVariable state ("XDG_STATE_HOME", folder.getFullPathName().toStdString());
    UnitDescription slow = PlatformTest::Unit ("b", 0xA008, 1, 0x01000007);
    slow.timing.finalise = 100ms;
    PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA116, 2, 0x02000103), slow });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Hold, "a"), "");

    const auto started = std::chrono::system_clock::now();
    std::string out, err;
    ProgramRun::Run ({ "update", "--json" }, out, err);
    const auto ended = std::chrono::system_clock::now();
    EXPECT_TRUE (SchemaCheck::JournalLines (log.File().getFullPathName().toStdString()));

    // One record for each unit: the updated one's started and ended lines fold into one.
    const auto entries = FoldJournal (log.Read().entries).records;
    ASSERT_EQ (entries.size(), 2u) << err;
    ASSERT_EQ (entries[0]["outcome"].toString(), "not reached");
    ASSERT_EQ (entries[1]["outcome"].toString(), "updated");
    const auto passedOver = UtcTime (entries[0]["time"].toString());
    const auto updated = UtcTime (entries[1]["time"].toString());
    ASSERT_TRUE (passedOver && updated) << entries[0]["time"].toString() << ", " << entries[1]["time"].toString();
    for (const auto& time : { *passedOver, *updated })
    {
        EXPECT_GE (time, std::chrono::floor<std::chrono::milliseconds> (started));
        EXPECT_LE (time, ended);
    }
    const double took = entries[1]["seconds"];
    ASSERT_GE (took, 0.1);
    EXPECT_GE (std::chrono::duration<double> (*updated - *passedOver).count(), took - 0.002);
}
}
