#pragma once

// The request at the end of a run to power-cycle the units it wrote, naming
// them ("Power-cycle VRX-A008-0001 and VRX-A016-0003 to start their new
// firmware."). One place words it, so that the panel and the command line
// say the same.

#include "Update/RunPlan.h"

#include <set>
#include <string>
#include <vector>

namespace PowerCycleWords
{
// What the units start once power-cycled.
enum class Starts
{
    NewFirmware,       // an update or a TB3 upgrade: the carried firmware
    FactoryFirmware,   // a factory reset
    FileFirmware,      // a file install: what the file held
};

// The panel's message line holds two lines of about 380 pixels; at its
// 13-point type a text of UIDs takes about 7 pixels a character, so 90
// characters fill some 1.6 lines and leave room for the wrap and for a wider
// typeface. That is three UIDs of 13 characters; past it the units are
// counted instead of named.
inline constexpr size_t longestNamedRequest = 90;

// The request for `uids` (in the run's order); empty when there is no unit.
// One unit is always named; several are named while the request stays
// within longestNamedRequest characters, else counted ("the 7 updated VRX
// units"), as they are when one of them has no UID.
std::string Request (const std::vector<std::string>& uids, Starts starts, const std::string& fileName = {});

// The request for the units of `plan` that were updated or reset; with
// `awaiting`, only for those of them it holds (UIDs): a unit seen running
// again since needs no power-cycle.
std::string Request (const RunPlan& plan, const std::set<std::string>* awaiting = nullptr);
}
