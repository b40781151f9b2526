#include "History/HistoryLog.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Firmware/FirmwareVersion.h"
#include "History/UpdateRecords.h"

#include <chrono>
#include <cstdio>
#include <ctime>

const char* ModeName (UpdateMode mode)
{
    const char* const modeNames[] = { "file", "standard", "tb3-upgrade", "factory-reset" };
    return modeNames[int (mode) & 3];
}

juce::String HexWord (uint32_t value, int digits)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%0*X", digits, unsigned (value));
    return text;
}

juce::var HistoryEntryOf (const RunPlan& plan, const PlannedUnit& unit, const std::string& source)
{
    const UpdateMode mode = plan.mode;
    auto* entry = new juce::DynamicObject();
    // A unit settled outside the engine has no end of its own: the moment
    // of writing stands in.
    const auto ended = unit.ended == std::chrono::system_clock::time_point {} ? std::chrono::system_clock::now() : unit.ended;
    entry->setProperty ("time", juce::String (JournalTimeText (ended)));
    entry->setProperty ("source", juce::String (source));
    entry->setProperty ("mode", ModeName (mode));
    entry->setProperty ("uid", juce::String (unit.uid));
    // What was never read (a unit not reached, whose version the scan could
    // not read either) is null, never a made-up 0.
    entry->setProperty ("deviceId", unit.deviceId != 0 ? juce::var (HexWord (unit.deviceId, 4)) : juce::var());
    const bool versionRead = unit.versionBefore != 0;
    entry->setProperty ("versionBefore", versionRead ? juce::var (juce::String (FirmwareVersion::Text (unit.versionBefore))) : juce::var());
    entry->setProperty ("versionBeforeWord", versionRead ? juce::var (HexWord (unit.versionBefore, 8)) : juce::var());
    juce::var image;
    if (unit.outcome == UnitOutcome::Updated)
        image = mode == UpdateMode::File ? juce::String (plan.fileName) : juce::String (FirmwareVersion::carriedText);
    else if (unit.outcome == UnitOutcome::Reset)
        image = "factory default";
    entry->setProperty ("imageInstalled", image);
    // A TB3 upgrade makes an 0xA0xx unit an 0xA1xx one: the kind it became.
    if (const uint16_t after = DeviceIdAfter (unit.deviceId, mode); unit.outcome == UnitOutcome::Updated && unit.deviceId != 0
                                                                    && after != unit.deviceId)
        entry->setProperty ("deviceIdAfter", HexWord (after, 4));
    entry->setProperty ("outcome", OutcomeName (unit.outcome));
    entry->setProperty ("error", juce::String (unit.detail));
    entry->setProperty ("seconds", std::chrono::duration<double> (unit.took).count());
    return juce::var (entry);
}

std::vector<juce::var> HistoryEntriesOf (const RunPlan& plan, const std::string& source)
{
    std::vector<juce::var> entries;
    for (const PlannedUnit& unit : plan.Units())
        if (unit.outcome != UnitOutcome::Pending)
            entries.push_back (HistoryEntryOf (plan, unit, source));
    return entries;
}
