// Feeds arbitrary text to every reader of the simulator's JSON: a unit file,
// the saved state's units.json (through the state folder's loader), and the
// JSON arguments of `ctl plug` and `ctl set-faults` as the daemon reads them.
// Nothing may crash, and a refused text must leave the units as they were.

#include "Json/ControlCommands.h"
#include "Json/JsonText.h"
#include "Json/StateFolder.h"
#include "Json/UnitJson.h"

#include <cstdlib>
#include <fstream>

namespace
{
juce::File StateFolderForTheRun()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vrx-fuzz-state-" + juce::String (getpid()));
        f.createDirectory();
        std::atexit ([] { StateFolderForTheRun().deleteRecursively(); });
        return f;
    }();
    return folder;
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    // A unit file is read as serve reads it: text first.
    juce::String text;
    std::vector<UnitDescription> units;
    if (JsonText::ToText (bytes, text) && UnitJson::ParseUnitFile (text, units).isNotEmpty() && ! units.empty())
        std::abort();

    const juce::File folder = StateFolderForTheRun();
    std::ofstream (folder.getChildFile ("units.json").getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
        << bytes;
    ManualClock clock;
    {
        UnitBus restored (clock);
        StateFolder state (folder);
        if (state.Load (restored).isEmpty())
            (void) UnitJson::ListingOf (restored);
    }

    UnitBus bus (clock);
    UnitDescription known;
    known.key = "known";
    if (! bus.Plug (known).empty())
        std::abort();
    const auto before = juce::JSON::toString (UnitJson::ListingOf (bus));
    const auto plugged = RunControlCommand (bus, { UnitWire::ControlCommand::Plug, "new", bytes });
    const auto faulted = RunControlCommand (bus, { UnitWire::ControlCommand::SetFaults, "known", bytes });
    if (plugged.result != 0 && faulted.result != 0 && juce::JSON::toString (UnitJson::ListingOf (bus)) != before)
        std::abort();
    return 0;
}
