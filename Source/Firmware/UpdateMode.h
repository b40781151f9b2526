#pragma once

#include <cstdint>

// What a run of the update engine does.
enum class UpdateMode : int32_t
{
    File = 0,          // one unit, from a HEX file the user picked
    Standard = 1,      // every unit below the carried version, embedded images
    Tb3Upgrade = 2,    // 0xA0xx units get the image of the matching 0xA1xx unit
    FactoryReset = 3   // one unit, erase only
};
