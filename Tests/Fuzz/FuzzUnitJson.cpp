// Feeds arbitrary text to every reader of the simulator's JSON: a unit file,
// the saved state's units.json (through the state folder's loader), and the
// JSON arguments of `ctl plug` and `ctl set-faults` as the daemon reads them.
// Nothing may crash, and a refused text must leave the units as they were.

#include "Json/ControlCommands.h"
#include "Json/JsonText.h"
#include "Json/StateFolder.h"
#include "Json/UnitJson.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
// One folder for the whole run, removed at exit without JUCE (whose statics
// may be gone by then); its path is never destroyed.
const std::string& StateFolderForTheRun()
{
    static const std::string* const path = [] {
        auto* p = new std::string ("/tmp/vrx-fuzz-state-" + std::to_string (getpid()));
        std::filesystem::create_directories (*p);
        std::atexit ([] {
            std::error_code ignored;
            std::filesystem::remove_all (StateFolderForTheRun(), ignored);
        });
        return p;
    }();
    return *path;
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

    const std::string& folder = StateFolderForTheRun();
    std::ofstream (folder + "/units.json", std::ios::binary | std::ios::trunc) << bytes;
    ManualClock clock;
    {
        UnitBus restored (clock);
        StateFolder state { juce::File (folder) };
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
