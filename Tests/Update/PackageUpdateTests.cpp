// A firmware package in the file mode: checked against the unit right before
// it is erased. A package that does not fit leaves the unit untouched and
// says why; one that fits is installed, the journal's started line records
// it, and after the power-cycle the unit is checked against its version.

#include "EngineTestSupport.h"

#include "History/HistoryJournal.h"
#include "Firmware/Package/PackageTestSupport.h"

namespace
{
using namespace EngineTest;

class PackageUpdate : public testing::Test
{
protected:
    // The string is built from the iterator pair, so zero bytes inside a package are kept. The
    // path returned is what ChooseFile takes, and its last part is the name the refusals quote.
    std::string Write (const std::string& name, const std::vector<char>& bytes)
    {
        const std::string path = folder.path + "/" + name;
        WriteFile (path, std::string (bytes.begin(), bytes.end()));
        return path;
    }

    PlatformTest::TemporaryFolder folder;
};

// Every case's package is accepted when it is chosen; whether it fits this unit comes out only in
// the run that Press starts. Each case has its own rig and journal, so no unit state carries over.
TEST_F (PackageUpdate, APackageIsInstalledOnlyOnAUnitItFits)
{
    using PackageTest::PackageParts;
    struct Case
    {
        const char* name;
        // A device-id with no revision set fits whatever the revision, as in "fits"; with the set
        // { 2 }, a unit of revision 1 is turned away.
        std::vector<PackageFits> fits;
        // Read byte by byte from the top: 0x02000201 is 2.0.2 (build 1). "older" differs from its
        // unit in the build byte alone, 2 against 3, and that is enough to refuse it.
        uint32_t version;
        uint16_t deviceId;
        uint16_t revision;
        uint32_t firmware;
        const char* status;   // the run's words; empty: installed
    };
    const Case cases[] = {
        { "fits", { { 0xA008, std::nullopt } }, 0x02000201, 0xA008, 1, 0x01000007, "" },
        { "another device-id", { { 0xA008, std::nullopt } }, 0x02000201, 0xA116, 2, 0x01000007,
          "a008.vrxfw fits 0xA008 units; VRX-a is an 0xA116 unit." },
        { "another revision", { { 0xA008, std::set<uint16_t> { 2 } } }, 0x02000201, 0xA008, 1, 0x01000007,
          "a008.vrxfw fits 0xA008 (revision 2) units; VRX-a is an 0xA008 unit of hardware revision 1." },
        { "older", { { 0xA008, std::nullopt } }, 0x02000102, 0xA008, 1, 0x02000103,
          "a008.vrxfw brings 2.0.1 (build 2), older than the 2.0.1 (build 3) VRX-a runs." },
        { "same version", { { 0xA008, std::nullopt } }, 0x02000103, 0xA008, 1, 0x02000103, "Unit is up to date.\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One history file per case, named after it: the searches below must not find a line
        // another case left.
        const juce::File history (folder.path + "/" + c.name + ".jsonl");
        HistoryJournal journal (HistoryLog (history), "window", {});
        EngineRig rig ({ TimedUnit ("a", c.deviceId, c.revision, c.firmware) });
        // The engine gets only a pointer. The journal is declared before the rig and so outlives
        // it, even when a failed ASSERT leaves the test before the pointer is cleared.
        rig.engine->SetJournal (&journal);
        const PackageParts parts (c.fits, c.version, 0xA008);
        ASSERT_TRUE (rig.engine->ChooseFile (Write ("a008.vrxfw", parts.Bytes())));
        ASSERT_NE (rig.engine->FilePackage(), nullptr) << rig.View().device.text;
        rig.Press();
        ASSERT_TRUE (rig.RunToIdle());

        const std::string lines = history.loadFileAsString().toStdString();
        if (*c.status != '\0')
        {
            // The words may stand on either line: the status line counts while it is visible, else
            // the device line.
            EXPECT_EQ (rig.View().status.visible ? rig.View().status.text : rig.View().device.text, c.status);
            // Nothing was erased, nothing journalled as started.
            EXPECT_EQ (rig.Property ("a", "state"), "idle");
            EXPECT_EQ (rig.Property ("a", "bytesReceived"), "0");
            EXPECT_EQ (lines.find ("\"started\""), std::string::npos);
            rig.engine->SetJournal (nullptr);
            continue;
        }
        EXPECT_TRUE (rig.UpdatedTheOneUnit ("a", DataCrcOf (*rig.access->fileImage())));
        // This literal is the version of the "fits" row; another row that installs would need its
        // own version here.
        EXPECT_NE (lines.find ("\"imageVersionWord\":\"0x02000201\""), std::string::npos) << lines;
        EXPECT_NE (lines.find ("\"keyId\":\"404A443F810D7700\""), std::string::npos) << lines;
        // The hash is of the image inside the package, not of the package file.
        EXPECT_NE (lines.find ("\"imageSha256\":\"" + PackageTest::Sha256 (parts.image) + "\""), std::string::npos) << lines;

        ASSERT_TRUE (rig.BringBack (ControlCommand::PowerCycle, "a"));
        EXPECT_EQ (rig.View().status.text, "VRX-a now runs 2.0.2 (build 1) from a008.vrxfw.") << rig.View().device.text;
        rig.engine->SetJournal (nullptr);
    }
}

TEST_F (PackageUpdate, ARefusedPackageIsNamedWithItsReasonAndArmsNothing)
{
    using PackageTest::PackageParts;
    PackageParts parts ({ { 0xA008, std::nullopt } }, 0x02000201);
    // A key pair made on the spot is not among the trusted ones. Its id is new each time, so the
    // expected text takes it from the signer.
    parts.signer = Minisign::GenerateKeyPair().second;
    // The unit matches the package's device-id and runs an older version, which leaves the
    // signature as the one reason to refuse.
    EngineRig rig ({ TimedUnit ("a", 0xA008, 1, 0x01000007) });
    rig.engine->ChooseFile (Write ("a008.vrxfw", parts.Bytes()));
    EXPECT_EQ (rig.engine->FilePackage(), nullptr);
    EXPECT_FALSE (rig.engine->FileIsReady());
    EXPECT_EQ (rig.View().device.text,
               "a008.vrxfw is not signed by a key VRX Updater trusts (key " + Minisign::KeyIdText (parts.signer.keyId) + ").");
    EXPECT_FALSE (rig.View().buttonEnabled);
}
}
