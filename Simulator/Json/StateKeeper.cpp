/*
 * Saves only when the bus generation, read after settling the units, differs from the last one
 * saved; a failed save leaves that record as it was, so the next call tries again.
 */
#include "Json/StateKeeper.h"

StateKeeper::StateKeeper (StateFolder& f, UnitBus& b) : folder (f), bus (b)
{
}

juce::String StateKeeper::SaveIfChanged()
{
    bus.SettleUnits();
    const uint64_t generation = bus.Generation();
    if (savedGeneration == generation)
        return {};

    const juce::String error = folder.Save (bus);
    lastSaveFailed = error.isNotEmpty();
    if (! lastSaveFailed)
        savedGeneration = generation;
    return error;
}
