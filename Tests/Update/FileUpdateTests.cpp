// The File menu's commands as the panel carries them out: a HEX file chosen
// for the next run (what the dialog's answer does; the dialog itself is the
// end-to-end test's), what a bad file says, and the TB3-upgrade and
// factory-reset modes; none of them while a unit is being worked on.

#include "EngineTestSupport.h"

#include "History/HistoryJournal.h"

namespace
{
using namespace EngineTest;

std::string WithCrLf (const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string ("\r\n") : std::string (1, c);
    return out;
}

// An image the simulated 0xA008 unit takes, carrying firmware 2.0.1 build 4.
std::string GoodImage()
{
    return SmallImageHex (0xA008, 1, 0x02000104, 5000);
}

class FileUpdate : public testing::Test
{
protected:
    std::string Write (const std::string& name, const std::string& text)
    {
        const std::string path = folder.path + "/" + name;
        WriteFile (path, text);
        return path;
    }

    PlatformTest::TemporaryFolder folder;
};

// A valid file is armed: its name alone on the first line, the file mode, and
// the summary for it; with two units the summary names the unit it will
// work on.
TEST_F (FileUpdate, AValidFileIsArmedForTheNextRun)
{
    for (const size_t unitCount : { 1u, 2u })
    {
        SCOPED_TRACE (unitCount);
        std::vector<UnitDescription> units { TimedUnit ("a", 0xA008, 1, carried) };
        if (unitCount == 2)
            units.push_back (TimedUnit ("b", 0xA116, 2, carried));
        EngineRig rig (units);
        auto& access = *rig.access;

        rig.engine->ChooseFile (Write ("update.mcs", GoodImage()));

        EXPECT_EQ (rig.View().info.text, "Installing: update.mcs");
        EXPECT_EQ (access.updateMode(), UpdateMode::File);
        ASSERT_NE (access.fileImage(), nullptr);
        EXPECT_TRUE (access.fileImage()->IsValid());
        if (unitCount == 1)
            EXPECT_EQ (ShownBy (rig.View()), (Shown { "Unit will update to provided file.", true, "", false, "", false, true, true }));
        else
            EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-a will update to provided file.", true,
                                                  "2 units found: choose another in the File menu.", true, "", false, true, true }));
    }
}

// A bad file is named on the device line with what is wrong with it, and the
// first line no longer claims to install anything. UPDATE is not offered: the
// user asked for a file, so neither the embedded images nor a file chosen
// before are programmed instead; the next summary says why.
TEST_F (FileUpdate, ABadFileSaysWhatIsWrongWithIt)
{
    std::string badChecksum = GoodImage();
    const size_t third = badChecksum.find (':', badChecksum.find (':', badChecksum.find (':') + 1) + 1);
    badChecksum[third + 9] = badChecksum[third + 9] == '0' ? '1' : '0';
    const std::string good = GoodImage();
    const std::string noEnd = good.substr (0, good.rfind (':'));
    const std::string segmentRecord = ":020000040022D8\n:020000021000EC\n:00000001FF\n";

    struct Case
    {
        const char* name;
        const char* file;
        std::string text;
        bool written;            // false: no such file
        const char* device;
    };
    const Case cases[] = {
        { "Missing", "missing.mcs", "", false, "missing.mcs: cannot open (No such file or directory)" },
        { "BadChecksum", "checksum.mcs", badChecksum, true, "checksum.mcs: bad checksum on line 3" },
        { "NoEndRecord", "cut.mcs", noEnd, true, "cut.mcs: no end-of-file record" },
        { "UnsupportedRecord", "segment.mcs", segmentRecord, true, "segment.mcs: unsupported record on line 2" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const bool armedBefore : { false, true })
        {
            SCOPED_TRACE (armedBefore ? "a good file chosen before" : "standard mode");
            EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
            auto& access = *rig.access;
            if (armedBefore)
                rig.engine->ChooseFile (Write ("good.mcs", GoodImage()));
            const std::string path = folder.path + "/" + c.file;
            if (c.written)
                WriteFile (path, c.text);

            rig.engine->ChooseFile (path);

            EXPECT_EQ (rig.View().device.text, c.device);
            EXPECT_TRUE (rig.View().device.visible);
            EXPECT_EQ (access.updateMode(), UpdateMode::File);
            EXPECT_EQ (rig.View().info.text, "Cannot install: " + std::string (c.file));
            EXPECT_FALSE (access.fileImage()->IsValid());
            EXPECT_FALSE (rig.View().buttonEnabled);

            access.client().ScanUnits();
            EXPECT_EQ (ShownBy (rig.View()), (Shown { "No valid firmware file is loaded.", true, "", false, "", false, false, true }));
            rig.engine->StartUpdates();
            EXPECT_EQ (access.engineState(), EngineState::Idle);
            EXPECT_EQ (rig.View().status.text, "No valid firmware file is loaded.");
            EXPECT_EQ (rig.Property ("a", "bytesReceived"), "0");
        }
    }
}

// A cancelled dialog changes nothing: the file chosen before stays armed.
TEST_F (FileUpdate, ACancelledDialogChangesNothing)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, carried) });
    auto& access = *rig.access;
    rig.engine->ChooseFile (Write ("update.mcs", GoodImage()));
    const Shown before = ShownBy (rig.View());
    const HexImage* image = access.fileImage().get();

    rig.engine->ChooseFile ("");

    EXPECT_EQ (ShownBy (rig.View()), before);
    EXPECT_EQ (access.fileImage().get(), image);
    EXPECT_EQ (access.updateMode(), UpdateMode::File);
    EXPECT_EQ (rig.View().info.text, "Installing: update.mcs");
}

// A file that fails once the unit's firmware is erased says what the unit is
// left with (it starts its factory firmware after a power-cycle) and offers
// the way back at once: the standard update gives it the carried firmware,
// although the unit still reports the version it ran. The file goes through
// when it is chosen again. Line ends may be CR LF. At the end of a run the
// standard mode and info line come back.
TEST_F (FileUpdate, AFailedFileLeavesTheWayBackOfferedAndGoesThroughWhenChosenAgain)
{
    for (const bool crLf : { false, true })
    {
        SCOPED_TRACE (crLf ? "CR LF" : "LF");
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, carried) });
        auto& access = *rig.access;
        const std::string path = Write ("update.mcs", crLf ? WithCrLf (GoodImage()) : GoodImage());
        rig.engine->ChooseFile (path);
        ASSERT_TRUE (rig.View().buttonEnabled);

        ASSERT_EQ (rig.daemon.Control (ControlCommand::SetFaults, "a", R"({"finaliseFails": true})"), "");
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_EQ (rig.View().status.text, "update.mcs failed on VRX-a: the unit did not accept the firmware when finalizing: error (00020000).");
        EXPECT_EQ (rig.View().message.text, "It will start its factory firmware: press UPDATE to install 2.0.1 (build 3) on it.");
        EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
        EXPECT_EQ (rig.View().info.text, "Installs FW version 2.0.1 (build 3)");
        ASSERT_EQ (rig.daemon.Control (ControlCommand::ClearFaults, "a"), "");
        // Beside the failure the summary names its unit.
        ASSERT_TRUE (rig.TickUntil ([&] { return rig.View().device.text == "VRX-a needs updating."; }, 20))
            << "the unit reports " << rig.Property ("a", "firmware") << ": " << rig.View().device.text;
        EXPECT_TRUE (rig.View().buttonEnabled);
        EXPECT_EQ (rig.View().status.text, "update.mcs failed on VRX-a: the unit did not accept the firmware when finalizing: error (00020000).");

        // UPDATE, without a power-cycle: the carried firmware again.
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard)));
        ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
        EXPECT_EQ (rig.View().device.text, "Unit is up to date.\n") << "once updated it is judged by its version again";

        // The file chosen again goes through.
        rig.engine->ChooseFile (path);
        EXPECT_EQ (rig.View().device.text, "Unit will update to provided file.");
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", DataCrcOf (*access.fileImage())));
        EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
        ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
        EXPECT_EQ (rig.Property ("a", "firmware"), "0x02000104");
    }
}

// A file install ends by asking for the power-cycle that starts the file's
// firmware; once the unit is seen running again, the status line says once
// what it runs and where that came from, whether the journal saw the install
// in this program or read it from the history afterwards (another run).
TEST_F (FileUpdate, AfterItsPowerCycleTheUnitIsSaidToRunTheFilesFirmware)
{
    for (const bool readAfresh : { false, true })
    {
        SCOPED_TRACE (readAfresh ? "journal read afresh" : "journal of the install");
        const juce::File history (folder.path + (readAfresh ? "/afresh.jsonl" : "/same.jsonl"));
        HistoryJournal journal (HistoryLog (history), "window", {});
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
        rig.engine->SetJournal (&journal);
        ASSERT_TRUE (rig.engine->ChooseFile (Write ("update.mcs", GoodImage())));
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());
        EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 of 1 unit updated.\n", true, "update.mcs was installed on VRX-a.", true,
                                                  "Power-cycle VRX-a to start the firmware from update.mcs.", true, false, false }));
        EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", DataCrcOf (*rig.access->fileImage()), "0x02000104"));

        HistoryJournal afresh (HistoryLog (history), "window", {});
        if (readAfresh)
            rig.engine->SetJournal (&afresh);
        ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
        EXPECT_EQ (ShownBy (rig.View()), (Shown { "VRX-a is up to date.", true, "VRX-a now runs 2.0.1 (build 4) from update.mcs.",
                                                  true, "", false, false, true }));
        rig.engine->SetJournal (nullptr);
    }
}

// Units power-cycled one after another after one run: the status line says
// what each runs now, the one seen last beside the ones seen before.
TEST_F (FileUpdate, UnitsSeenRunningOneAfterAnotherAreAllNamed)
{
    HistoryJournal journal (HistoryLog (juce::File (folder.path + "/history.jsonl")), "window", {});
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA008, 1, 0x01000007) });
    rig.engine->SetJournal (&journal);
    rig.Press();
    ASSERT_TRUE (rig.RunToIdle());
    ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
    EXPECT_EQ (rig.View().status.text, "VRX-a now runs 2.0.1 (build 3).");
    ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "b"));
    EXPECT_EQ (rig.View().status.text, "VRX-a now runs 2.0.1 (build 3). VRX-b now runs 2.0.1 (build 3).");
    EXPECT_EQ (rig.View().device.text, "2 of 2 units are up to date.\n");
    rig.engine->SetJournal (nullptr);
}

// "Factory Reset", then "TB3 Upgrade": the last command wins.
TEST_F (FileUpdate, TheModeCommandsSetTheModeTheInfoLineAndTheSummary)
{
    EngineRig rig ({ TimedUnit ("a", 0xA016, 1, carried) });
    auto& access = *rig.access;
    ASSERT_EQ (rig.View().device.text, "Unit is up to date.\n");

    ASSERT_TRUE (rig.engine->SelectFactoryReset());
    EXPECT_EQ (access.updateMode(), UpdateMode::FactoryReset);
    EXPECT_EQ (rig.View().info.text, "Reset to Factory Default");
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "Unit will be restored to factory default.", true, "", false, "", false, true, true }));

    ASSERT_TRUE (rig.engine->SelectTb3Upgrade());
    EXPECT_EQ (access.updateMode(), UpdateMode::Tb3Upgrade);
    EXPECT_EQ (rig.View().info.text, "TB3 upgrade to: 2.0.1 (build 3)");
    EXPECT_EQ (ShownBy (rig.View()), (Shown { "1 unit can be upgraded.", true, "", false, "", false, true, true }));
}

// While a unit is erased or programmed the commands are refused and the
// dialog's answer is ignored: the run keeps its mode and its image.
TEST_F (FileUpdate, TheCommandsAreRefusedDuringARun)
{
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    auto& access = *rig.access;
    const std::string path = Write ("update.mcs", GoodImage());
    rig.Press();
    for (const EngineState state : { EngineState::Erasing, EngineState::Programming })
    {
        SCOPED_TRACE (int (state));
        ASSERT_TRUE (state == EngineState::Erasing || rig.TickWhile (EngineState::Erasing));
        EXPECT_FALSE (rig.engine->SelectTb3Upgrade());
        EXPECT_FALSE (rig.engine->SelectFactoryReset());
        rig.engine->ChooseFile (path);
        EXPECT_EQ (access.updateMode(), UpdateMode::Standard);
        EXPECT_EQ (access.fileImage(), nullptr);
        EXPECT_EQ (rig.View().info.text, "Installs FW version 2.0.1 (build 3)");
    }
    ASSERT_TRUE (rig.RunToIdle());
    EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", EmbeddedDataCrc (0xA008, 1, UpdateMode::Standard)));
}

// The file mode works on one unit. A unit plugged in while it is programmed
// is never touched; a unit lost mid-file and plugged back gets the whole
// file when it is chosen again; a file rewritten on disk during the run changes
// nothing: the unit gets the image that was checked when it was chosen.
TEST_F (FileUpdate, TheFileGoesWholeToTheOneUnitOfTheRun)
{
    enum class During { PlugAnotherUnit, LoseTheUnit, RewriteTheFile };
    for (const During during : { During::PlugAnotherUnit, During::LoseTheUnit, During::RewriteTheFile })
    {
        SCOPED_TRACE (int (during));
        const std::string text = SmallImageHex (0xA008, 1, 0x02000104, 200000);
        const std::string path = Write ("update.mcs", text);
        EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007), TimedUnit ("b", 0xA116, 2, 0x01000007) });
        auto& access = *rig.access;
        ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "b"), "");
        ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return access.client().unitList.size() == 1; }));
        ASSERT_TRUE (rig.engine->ChooseFile (path));
        const std::string fileCrc = DataCrcOf (*access.fileImage());
        ASSERT_EQ (rig.View().device.text, "Unit will update to provided file.");

        rig.Press();
        ASSERT_TRUE (rig.TickWhile (EngineState::Erasing));
        for (int i = 0; i < 5; ++i)
            rig.Tick();
        switch (during)
        {
            case During::PlugAnotherUnit:
                ASSERT_EQ (rig.daemon.Control (ControlCommand::Plug, "b"), "");
                ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return access.client().unitList.size() == 2; }));
                break;
            case During::LoseTheUnit:
                ASSERT_EQ (rig.daemon.Control (ControlCommand::Unplug, "a"), "");
                ASSERT_TRUE (EngineRig::DeliverUntil ([&] { return access.client().unitList.empty(); }));
                ASSERT_TRUE (rig.RunToIdle());
                EXPECT_EQ (rig.View().status.text, "update.mcs failed on VRX-a: the unit went away while it was written.");
                ASSERT_TRUE (rig.BringBack (ControlCommand::Plug, "a"));
                ASSERT_TRUE (rig.View().buttonEnabled);
                // The standard update is offered; the file goes when chosen again.
                ASSERT_TRUE (rig.engine->ChooseFile (path));
                rig.Press();
                break;
            case During::RewriteTheFile:
                WriteFile (path, SmallImageHex (0xA008, 1, 0x02000105, 300000));
                break;
        }
        ASSERT_TRUE (rig.RunToIdle());

        EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", fileCrc, "0x02000104"));
        EXPECT_EQ (rig.Property ("b", "bytesReceived"), "0");
        EXPECT_EQ (rig.Property ("b", "state"), during == During::PlugAnotherUnit ? "idle" : "unplugged");
    }
}
}
