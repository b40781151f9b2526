// The journal's lines folded into records: each update of a unit one record
// with its state, whatever lines it left (started, ended, checked, or an
// ended line alone as older versions wrote it), and what the last update of
// each unit leaves standing. And the journal's times read back.

#include "History/UpdateRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace
{
using Kind = JournalStanding::Kind;

juce::var Object (const std::string& json)
{
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (json, value).wasOk()) << json;
    return value;
}

// The lines as the journal holds them, to the fields the fold reads.
juce::var Started (const std::string& uid, const std::string& time, const std::string& mode = "standard")
{
    const bool carried = mode != "file";
    return Object (R"j({"event":"started","time":")j" + time + R"j(","source":"window","mode":")j" + mode + R"j(","uid":")j"
                   + uid + R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
                   + (carried ? R"j("imageToInstall":"2.0.1 (build 3)","imageVersionWord":"0x02000103"})j"
                              : R"j("imageToInstall":"good.hex","file":{"name":"good.hex","bytes":3000,"sha256":"ab"}})j"));
}

juce::var Ended (const std::string& uid, const std::string& time, const std::string& outcome, const std::string& error = "",
                 const std::string& image = "2.0.1 (build 3)")
{
    const bool written = outcome == "updated" || outcome == "reset";
    return Object (R"j({"time":")j" + time + R"j(","source":"window","mode":"standard","uid":")j" + uid
                   + R"j(","deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007",)j"
                   + R"j("imageInstalled":)j" + (written ? "\"" + image + "\"" : std::string ("null")) + R"j(,"outcome":")j" + outcome
                   + R"j(","error":")j" + error + R"j(","seconds":4.012})j");
}

juce::var Checked (const std::string& uid, const std::string& time, bool took)
{
    return Object (R"j({"event":"checked","time":")j" + time + R"j(","source":"window","uid":")j" + uid
                   + R"j(","outcome":")j" + (took ? "verified" : "did not take") + R"j(","versionSeen":")j"
                   + (took ? "2.0.1 (build 3)" : "1.0.0 (build 7)") + R"j(","versionSeenWord":")j"
                   + (took ? "0x02000103" : "0x01000007") + R"j("})j");
}

const std::string t1 = "2026-12-16T19:27:10.000Z", t2 = "2026-12-16T19:27:14.012Z", t3 = "2026-12-16T19:40:00.500Z",
                  t4 = "2026-12-16T19:41:00.000Z";

// What a record says; nullptr stands for null.
struct Record
{
    std::string uid;
    const char* state;
    const char* outcome;
    const char* started;
    std::string time;
    const char* versionSeen;
};

struct Standing
{
    Kind kind;
    uint32_t expectedVersion;
    std::string time;
    std::string installed;
};

struct Case
{
    const char* name;
    std::vector<juce::var> lines;
    std::vector<Record> records;                  // oldest first
    std::map<std::string, Standing> standing;     // by UID
};

std::string Text (const juce::var& value)
{
    return value.isVoid() ? "null" : value.toString().toStdString();
}

std::string Text (const char* value)
{
    return value == nullptr ? "null" : value;
}

TEST (UpdateRecords, EachUpdateIsOneRecordWithItsState)
{
    const char* awaiting = RecordState::awaitingPowerCycle;
    const Case cases[] = {
        { "StartedAndUpdated", { Started ("A", t1), Ended ("A", t2, "updated") },
          { { "A", awaiting, "updated", t1.c_str(), t2, nullptr } },
          { { "A", { Kind::AwaitingPowerCycle, 0x02000103, t1, "2.0.1 (build 3)" } } } },
        { "VerifiedAfterItsPowerCycle", { Started ("A", t1), Ended ("A", t2, "updated"), Checked ("A", t3, true) },
          { { "A", RecordState::verified, "updated", t1.c_str(), t2, "2.0.1 (build 3)" } }, {} },
        { "DidNotTake", { Started ("A", t1), Ended ("A", t2, "updated"), Checked ("A", t3, false) },
          { { "A", RecordState::didNotTake, "updated", t1.c_str(), t2, "1.0.0 (build 7)" } }, {} },
        // Never ended: a quit, a kill, a crash or a power loss. Its time is when it started.
        { "StartedAlone", { Started ("A", t1) }, { { "A", RecordState::interrupted, "interrupted", t1.c_str(), t1, nullptr } },
          { { "A", { Kind::Interrupted, 0, t1, "2.0.1 (build 3)" } } } },
        { "Failed", { Started ("A", t1), Ended ("A", t2, "failed", "Error (00400000)") },
          { { "A", RecordState::failed, "failed", t1.c_str(), t2, nullptr } }, {} },
        // As versions before the journal wrote it: the version it awaits is the carried one.
        { "EndedLineAlone", { Ended ("A", t2, "updated") }, { { "A", awaiting, "updated", nullptr, t2, nullptr } },
          { { "A", { Kind::AwaitingPowerCycle, 0x02000103, t2, "2.0.1 (build 3)" } } } },
        // A new update writes over the one that awaited: the earlier record
        // awaits the power-cycle still, the standing follows the new one.
        { "NewUpdateOverOneThatAwaited",
          { Started ("A", t1), Ended ("A", t2, "updated"), Started ("A", t3, "file") },
          { { "A", awaiting, "updated", t1.c_str(), t2, nullptr }, { "A", RecordState::interrupted, "interrupted", t3.c_str(), t3, nullptr } },
          { { "A", { Kind::Interrupted, 0, t3, "good.hex" } } } },
        { "CheckAfterANewUpdate",
          { Ended ("A", t1, "updated"), Started ("A", t2), Ended ("A", t3, "updated"), Checked ("A", t4, true) },
          { { "A", RecordState::verified, "updated", nullptr, t1, "2.0.1 (build 3)" },
            { "A", RecordState::verified, "updated", t2.c_str(), t3, "2.0.1 (build 3)" } },
          {} },
        // The power-cycle settles every record that awaited it.
        { "TwoResetsThenAPowerCycle", { Ended ("A", t1, "reset"), Ended ("A", t2, "reset"), Checked ("A", t3, true) },
          { { "A", RecordState::verified, "reset", nullptr, t1, "2.0.1 (build 3)" },
            { "A", RecordState::verified, "reset", nullptr, t2, "2.0.1 (build 3)" } },
          {} },
        // A later update with another image wrote over one that awaited:
        // the unit was never to run the first, which is no fault of it.
        { "AResetWrittenOverByAFile",
          { Ended ("A", t1, "reset", "", "factory default"), Started ("A", t2, "file"), Ended ("A", t3, "updated"), Checked ("A", t4, true) },
          { { "A", RecordState::writtenOver, "reset", nullptr, t1, "2.0.1 (build 3)" },
            { "A", RecordState::verified, "updated", t2.c_str(), t3, "2.0.1 (build 3)" } },
          {} },
        { "TwoUpdatesThatDidNotTake", { Ended ("A", t1, "updated"), Ended ("A", t2, "updated"), Checked ("A", t3, false) },
          { { "A", RecordState::didNotTake, "updated", nullptr, t1, "1.0.0 (build 7)" },
            { "A", RecordState::didNotTake, "updated", nullptr, t2, "1.0.0 (build 7)" } },
          {} },
        // Units only examined: no state, no standing.
        { "UpToDateAndNotReached", { Ended ("A", t1, "up to date"), Ended ("B", t1, "not reached", "did not answer") },
          { { "A", nullptr, "up to date", nullptr, t1, nullptr }, { "B", nullptr, "not reached", nullptr, t1, nullptr } }, {} },
        // A unit examined after an update of it was interrupted, or while it
        // awaits its power-cycle (in use, say): the update stays as it was.
        { "ExaminedAfterAnInterruptedUpdate", { Started ("A", t1), Ended ("A", t2, "not reached", "is in use by another application") },
          { { "A", RecordState::interrupted, "interrupted", t1.c_str(), t1, nullptr }, { "A", nullptr, "not reached", nullptr, t2, nullptr } },
          { { "A", { Kind::Interrupted, 0, t1, "2.0.1 (build 3)" } } } },
        { "ExaminedWhileAwaiting", { Started ("A", t1), Ended ("A", t2, "updated"), Ended ("A", t3, "not reached") },
          { { "A", awaiting, "updated", t1.c_str(), t2, nullptr }, { "A", nullptr, "not reached", nullptr, t3, nullptr } },
          { { "A", { Kind::AwaitingPowerCycle, 0x02000103, t1, "2.0.1 (build 3)" } } } },
        // Units of one run, each its own; a check of a unit that awaits nothing changes nothing.
        { "SeveralUnits",
          { Started ("A", t1), Ended ("A", t2, "updated"), Ended ("B", t2, "up to date"), Started ("C", t2), Checked ("B", t3, true) },
          { { "A", awaiting, "updated", t1.c_str(), t2, nullptr }, { "B", nullptr, "up to date", nullptr, t2, nullptr },
            { "C", RecordState::interrupted, "interrupted", t2.c_str(), t2, nullptr } },
          { { "A", { Kind::AwaitingPowerCycle, 0x02000103, t1, "2.0.1 (build 3)" } },
            { "C", { Kind::Interrupted, 0, t2, "2.0.1 (build 3)" } } } },
    };

    for (const Case& row : cases)
    {
        SCOPED_TRACE (row.name);
        const UpdateRecords folded = FoldJournal (row.lines);

        ASSERT_EQ (folded.records.size(), row.records.size());
        for (size_t i = 0; i < row.records.size(); ++i)
        {
            SCOPED_TRACE (i);
            const juce::var& record = folded.records[i];
            const Record& expected = row.records[i];
            EXPECT_EQ (Text (record["uid"]), expected.uid);
            EXPECT_EQ (Text (record["state"]), Text (expected.state));
            EXPECT_EQ (Text (record["outcome"]), Text (expected.outcome));
            EXPECT_EQ (Text (record["started"]), Text (expected.started));
            EXPECT_EQ (Text (record["time"]), expected.time);
            EXPECT_EQ (Text (record["versionSeen"]), Text (expected.versionSeen));
            EXPECT_EQ (record["checked"].isVoid(), expected.versionSeen == nullptr);
            EXPECT_FALSE (record.hasProperty ("event")) << "a record is no line of the journal";
            for (const char* field : { "state", "started", "checked", "versionSeen", "outcome", "imageInstalled", "error", "seconds" })
                EXPECT_TRUE (record.hasProperty (field)) << field;
        }

        std::map<std::string, Standing> standing;
        for (const auto& [uid, left] : folded.standing)
            standing[uid] = { left.kind, left.expectedVersion, JournalTimeText (left.time), left.installed };
        ASSERT_EQ (standing.size(), row.standing.size());
        for (const auto& [uid, expected] : row.standing)
        {
            SCOPED_TRACE (uid);
            ASSERT_EQ (standing.count (uid), 1u);
            EXPECT_EQ (int (standing[uid].kind), int (expected.kind));
            EXPECT_EQ (standing[uid].expectedVersion, expected.expectedVersion);
            EXPECT_EQ (standing[uid].time, expected.time);
            EXPECT_EQ (standing[uid].installed, expected.installed);
        }
    }
}

// A record keeps what its lines said: the started line's own fields beside
// the ended line's, the failure's text, the file given.
TEST (UpdateRecords, ARecordKeepsWhatItsLinesSaid)
{
    const auto folded = FoldJournal ({ Started ("A", t1, "file"), Ended ("A", t2, "failed", "error! (timeout)") });
    ASSERT_EQ (folded.records.size(), 1u);
    const juce::var& record = folded.records[0];
    EXPECT_EQ (Text (record["imageToInstall"]), "good.hex");
    EXPECT_EQ (Text (record["file"]["name"]), "good.hex");
    EXPECT_EQ (Text (record["error"]), "error! (timeout)");
    EXPECT_DOUBLE_EQ (double (record["seconds"]), 4.012);
}

TEST (JournalTimes, ReadBothFormsAndRefuseAnythingElse)
{
    // The form the journal writes, and the older one with the writer's offset.
    const std::string utc = "2026-12-16T19:27:16.585Z";
    for (const std::string& form : { utc, std::string ("2026-12-16T14:27:16.585-05:00"), std::string ("2026-12-17T00:57:16.585+05:30") })
    {
        const auto moment = JournalTime (form);
        ASSERT_TRUE (moment) << form;
        EXPECT_EQ (JournalTimeText (*moment), utc) << form;
    }
    EXPECT_EQ (JournalTime ("1970-01-01T00:00:01.250Z"), std::chrono::system_clock::time_point (std::chrono::milliseconds (1250)));

    for (const char* junk : { "", "yesterday", "2026-12-16T19:27:16Z", "2026-12-16T19:27:16.585", "2026-12-16 19:27:16.585Z",
                              "2026-12-16T19:27:16.585Zjunk", "2026-12-16T19:27:16.585+0500", "2026-12-16T19:27:16.585+05:0x",
                              " 2026-12-16T19:27:16.585Z", "2026-12-16T19:27: 6.585Z", "2026-12-16T19:27:-6.585Z",
                              "2026-13-16T19:27:16.585Z", "2026-00-16T19:27:16.585Z", "2026-02-30T19:27:16.585Z",
                              "2026-12-16T24:00:00.000Z", "2026-12-16T19:27:16.585+24:00" })
        EXPECT_FALSE (JournalTime (junk)) << junk;
}
}
