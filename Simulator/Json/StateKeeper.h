#pragma once

#include "Bus/UnitBus.h"
#include "Json/StateFolder.h"

#include <juce_core/juce_core.h>

#include <optional>

// Saves the units to their state folder once per serving round when something
// worth keeping changed, and on every round after a failed save until one
// succeeds: a save that failed never counts as done.
class StateKeeper final
{
public:
    StateKeeper (StateFolder& folder, UnitBus& bus);

    // Settles the units, then saves if needed. Returns the error of this
    // round's save, empty when it succeeded or was not needed.
    juce::String SaveIfChanged();

    bool LastSaveFailed() const { return lastSaveFailed; }

private:
    StateFolder& folder;
    UnitBus& bus;
    std::optional<uint64_t> savedGeneration;
    bool lastSaveFailed = false;
};
