#pragma once

#include "Update/UpdateView.h"

#include <string>
#include <vector>

// The units of a run side by side, one line each, as the device line's
// tooltip and a screen reader's help add them below the attached units:
//   At work:
//   VRX-A008-0001: Programming, 42 %
//   VRX-A008-0002: Finalizing
// Empty when no units work side by side.
namespace UnitsAtWorkText
{
std::string Describe (const std::vector<UnitAtWork>& units);
}
