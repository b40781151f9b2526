// The words for the attached units in the device line's tooltip: one line a
// unit, with only what the scan could read of it, and what it needs in the
// mode in force.

#include "MainPanel/AttachedUnitsText.h"

#include "Firmware/FirmwareVersion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Builds unit records by hand, as a scan might leave them, and compares the text made from them
// word for word. Each table row pairs a list of records and an update mode with the whole expected
// tooltip, so the count line, the line breaks and the order of units are checked too. The version
// texts are checked on their own first, since the tooltip's lines contain them.
UnitRecord Record (const char* uid, uint16_t deviceId, uint16_t revision, uint32_t firmware,
                   ClientStatus status = ClientStatus::Ok)
{
    UnitRecord unit;
    // The copy stops one byte short of the array, which leaves the last byte for the terminator.
    std::strncpy (unit.uid, uid, sizeof unit.uid - 1);
    unit.deviceId = deviceId;
    unit.hardwareRevision = revision;
    unit.firmwareVersion = firmware;
    unit.status = status;
    // A unit is a candidate when its device-id is known and the third hex digit from the right is
    // 0: 0xA008 & 0x0F00 is 0, but 0xA108 & 0x0F00 is 0x0100. Both ids appear in the TB3 row of
    // the table below.
    unit.upgradeCandidate = deviceId != 0 && (deviceId & 0x0F00) == 0;
    return unit;
}

TEST (AttachedUnitsText, FirmwareReadsAsTheProgramShowsItsOwn)
{
    EXPECT_EQ (FirmwareVersion::Text (FirmwareVersion::carried), FirmwareVersion::carriedText);
    // One byte for each part, the highest first: 01, 00, 00 and 07 read as 1.0.0 (build 7). The
    // next value shows that the bytes are written in decimal, 0x0A as 10, and that 255 fits at
    // both ends.
    EXPECT_EQ (FirmwareVersion::Text (0x01000007), "1.0.0 (build 7)");
    EXPECT_EQ (FirmwareVersion::Text (0xFF0A0BFF), "255.10.11 (build 255)");
}

TEST (AttachedUnitsText, OneLineAUnitWithWhatItNeeds)
{
    // Units that are in use, silent or still waiting show neither revision nor firmware, since
    // those were not read. A shared UID takes the place of the verdict on updating, even for units
    // with old firmware. In TB3 mode a candidate needs the upgrade although its firmware, 2.0.1
    // (build 3), counts as up to date in the standard mode.
    const struct
    {
        const char* name;
        std::vector<UnitRecord> units;
        UpdateMode mode;
        const char* text;
    } cases[] = {
        { "None", {}, UpdateMode::Standard, "No VRX units attached." },
        { "OneUpToDate", { Record ("VRX-1", 0xA116, 2, 0x02000103) }, UpdateMode::Standard,
          "1 VRX unit attached:\nVRX-1: device-id 0xA116, hardware revision 2, firmware 2.0.1 (build 3), up to date" },
        { "NewerIsUpToDate", { Record ("VRX-1", 0xA116, 2, 0x02000200) }, UpdateMode::Standard,
          "1 VRX unit attached:\nVRX-1: device-id 0xA116, hardware revision 2, firmware 2.0.2 (build 0), up to date" },
        { "HeldSilentSlowAndNameless",
          { Record ("VRX-held", 0xA008, 0, 0, ClientStatus::InUse), Record ("", 0, 0, 0, ClientStatus::NotConnected),
            Record ("VRX-slow", 0xA116, 0, 0, ClientStatus::Waiting), Record ("VRX-old", 0xA016, 1, 0x01000007) },
          UpdateMode::Standard,
          "4 VRX units attached:\n"
          "VRX-held: device-id 0xA008, in use by another application\n"
          "(no UID): device-id unknown, not answering\n"
          "VRX-slow: device-id 0xA116, has not answered yet\n"
          "VRX-old: device-id 0xA016, hardware revision 1, firmware 1.0.0 (build 7), needs updating" },
        // Below the carried firmware, but nothing here fits it: never "needs updating".
        { "NoImageFitsIt", { Record ("VRX-x", 0xB001, 1, 0x01000007) }, UpdateMode::Standard,
          "1 VRX unit attached:\nVRX-x: device-id 0xB001, hardware revision 1, firmware 1.0.0 (build 7), "
          "no firmware in this program fits it" },
        { "TwoUnitsUnderOneUid", { Record ("VRX-2", 0xA008, 1, 0x01000007), Record ("VRX-2", 0xA008, 1, 0x01000005) },
          UpdateMode::Standard,
          "2 VRX units attached:\n"
          "VRX-2: device-id 0xA008, hardware revision 1, firmware 1.0.0 (build 7), answers to the same UID as another attached unit\n"
          "VRX-2: device-id 0xA008, hardware revision 1, firmware 1.0.0 (build 5), answers to the same UID as another attached unit" },
        { "Tb3UpgradeCandidates",
          { Record ("VRX-a0", 0xA008, 1, 0x02000103), Record ("VRX-a1", 0xA108, 1, 0x02000103) }, UpdateMode::Tb3Upgrade,
          "2 VRX units attached:\n"
          "VRX-a0: device-id 0xA008, hardware revision 1, firmware 2.0.1 (build 3), needs the TB3 upgrade\n"
          "VRX-a1: device-id 0xA108, hardware revision 1, firmware 2.0.1 (build 3), up to date" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AttachedUnitsText::Describe (c.units, c.mode), c.text) << c.name;
}

// A UID of the full 31 characters the record holds is shown whole.
TEST (AttachedUnitsText, ALongUidIsShownWhole)
{
    const std::string uid (31, 'U');
    const auto text = AttachedUnitsText::Describe ({ Record (uid.c_str(), 0xA008, 1, 0x01000007) }, UpdateMode::Standard);
    // The line break before the UID and the colon after it pin both ends, so a text that cut or
    // padded the UID would not match.
    EXPECT_NE (text.find ("\n" + uid + ": device-id"), std::string::npos) << text;
}
}
