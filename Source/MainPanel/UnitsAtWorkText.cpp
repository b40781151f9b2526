/*
 * Builds one text from the list of units, a heading and then a line for each.
 */
#include "MainPanel/UnitsAtWorkText.h"

#include <cmath>

std::string UnitsAtWorkText::Describe (const std::vector<UnitAtWork>& units)
{
    if (units.empty())
        return {};
    std::string text = "At work:";
    for (const UnitAtWork& unit : units)
    {
        text += "\n" + unit.uid + ": " + unit.stage;
        // Rounded down, so 0.999 still reads 99 %.
        if (unit.stage == "Programming")
            text += ", " + std::to_string (int (std::floor (unit.progress * 100.0))) + " %";
    }
    return text;
}
