#pragma once

#include "Bus/UnitBus.h"

#include <juce_core/juce_core.h>

#include <map>

// Keeps the units and their stores in a folder, so that they survive a restart
// of the daemon: "units.json" lists the units as `ctl list --json` shows them
// (with whether each was plugged in and what its store held), and each store
// holding a finalised image is "<n>.store" beside it. Files are replaced whole
// through a temporary file, and a store file only when its store changed. An
// update under way is not kept: a unit comes back as if power-cycled.
class StateFolder final
{
public:
    explicit StateFolder (juce::File folder);

    // Makes the folder if it is missing and checks that files can be written
    // in it. Returns an error text with the system's reason, empty on success.
    juce::String PrepareForWriting() const;

    bool Exists() const;

    // Each returns an error text, empty on success. Load refuses a state whose
    // store file is missing, is not a bare file name in the folder, or holds
    // no whole firmware image: the daemon then does not start, rather than
    // rewrite the state without it.
    juce::String Load (UnitBus& bus);
    juce::String Save (UnitBus& bus);

private:
    juce::String LoadStore (const juce::String& name, std::vector<uint8_t>& store) const;

    juce::File folder;
    std::map<juce::String, uint64_t> writtenStores;   // store file -> the slot's store revision it holds
};
