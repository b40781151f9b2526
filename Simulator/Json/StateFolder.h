#pragma once

#include "Bus/UnitBus.h"

#include <juce_core/juce_core.h>

// Keeps the units and their stores in a folder, so that they survive a restart
// of the daemon: "units.json" lists the units as `ctl list --json` shows them
// (with whether each was plugged in and what its store held), and each store
// holding a finalised image is "<n>.store" beside it. Files are replaced whole
// through a temporary file. An update under way is not kept: a unit comes back
// as if power-cycled.
class StateFolder final
{
public:
    explicit StateFolder (juce::File folder);

    bool Exists() const;

    // Each returns an error text, empty on success.
    juce::String Load (UnitBus& bus) const;
    juce::String Save (UnitBus& bus) const;

private:
    juce::File folder;
};
