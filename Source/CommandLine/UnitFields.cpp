/*
 * Turns unit records into the JSON objects and text lines of the command line, keeping values that
 * were not read apart from real ones: null in JSON, "unknown" in text. Listed and ListedLine ask
 * the same status test, so both forms agree on which version fields are known. BlankUnread and
 * AddImageGiven instead change an entry made elsewhere, in place, and leave it alone when it holds
 * no object.
 */
#include "CommandLine/UnitFields.h"

#include "Firmware/FirmwareVersion.h"
#include "History/ImageFileFields.h"

#include <cstdio>

namespace UnitFields
{
namespace
{
std::string Hex (uint32_t value, int digits)
{
    // `digits` is a minimum width, padded with zeros: 0xA008 with 4 gives "0xA008", 0x02000103
    // with 8 gives "0x02000103". The longest result, ten characters and the NUL, fits the buffer.
    char text[16];
    std::snprintf (text, sizeof text, "0x%0*X", digits, unsigned (value));
    return text;
}

// A scan reads the versions only from a unit it could open.
bool VersionsRead (const UnitRecord& unit)
{
    return unit.status == ClientStatus::Ok;
}
}

juce::var DeviceId (uint16_t deviceId)
{
    return deviceId == 0 ? juce::var() : juce::var (juce::String (Hex (deviceId, 4)));
}

juce::var Uid (const std::string& uid)
{
    return uid.empty() ? juce::var() : juce::var (juce::String (uid));
}

juce::var Listed (const UnitRecord& unit, const char* needs)
{
    const bool read = VersionsRead (unit);
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("uid", Uid (unit.uid));
    entry->setProperty ("deviceId", DeviceId (unit.deviceId));
    // Revision 0 is a real revision, so the unit's status, not the value, decides between a number
    // and null.
    entry->setProperty ("hardwareRevision", read ? juce::var (int (unit.hardwareRevision)) : juce::var());
    entry->setProperty ("firmware", read ? juce::var (juce::String (FirmwareVersion::Text (unit.firmwareVersion))) : juce::var());
    entry->setProperty ("firmwareWord", read ? juce::var (juce::String (Hex (unit.firmwareVersion, 8))) : juce::var());
    entry->setProperty ("needs", needs);
    // The var takes a counted reference to the new object, which is therefore never deleted by
    // hand.
    return juce::var (entry);
}

std::string ListedLine (const UnitRecord& unit, const char* needs)
{
    const bool read = VersionsRead (unit);
    const std::string uid = unit.uid[0] != '\0' ? std::string (unit.uid) : "(UID unknown)";
    return uid + "  device-id " + (unit.deviceId != 0 ? Hex (unit.deviceId, 4) : "unknown") + "  revision "
         + (read ? std::to_string (unit.hardwareRevision) : "unknown") + "  firmware "
         + (read ? FirmwareVersion::Text (unit.firmwareVersion) + " (" + Hex (unit.firmwareVersion, 8) + ")" : "unknown") + "  "
         + needs;
}

void BlankUnread (juce::var& entry, const PlannedUnit& unit, const UnitRecord* listed)
{
    // This is the object the entry refers to, not a copy, so the changes below show in the
    // caller's entry.
    auto* object = entry.getDynamicObject();
    if (object == nullptr)
        return;
    object->setProperty ("uid", Uid (unit.uid));
    object->setProperty ("deviceId", DeviceId (unit.deviceId));
    // A unit the run examined had its version read when its turn came; one
    // it did not reach has the scan's, if the scan read it.
    const bool examined = unit.outcome != UnitOutcome::NotReached && unit.outcome != UnitOutcome::Pending;
    if (! examined && (listed == nullptr || ! VersionsRead (*listed)))
    {
        object->setProperty ("versionBefore", juce::var());
        object->setProperty ("versionBeforeWord", juce::var());
    }
}

void AddImageGiven (juce::var& entry, const ImageToInstall& image)
{
    auto* object = entry.getDynamicObject();
    if (object == nullptr)
        return;
    // A version word of 0 counts as not known; the property is then left out, not set to null.
    if (image.versionWord != 0)
        object->setProperty ("imageVersionWord", juce::String (Hex (image.versionWord, 8)));
    if (const juce::var file = ImageFileOf (image); ! file.isVoid())
        object->setProperty ("file", file);
}

const UnitRecord* Find (const std::vector<UnitRecord>& units, const std::string& uid)
{
    // The result points into `units`, so it must not be used after that vector is changed or
    // destroyed.
    for (const UnitRecord& unit : units)
        if (uid == unit.uid)
            return &unit;
    return nullptr;
}
}
