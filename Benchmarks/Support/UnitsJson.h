#pragma once

// The unit file a benchmark's simulator daemon serves: so many 0xA008 units
// of one kind.

#include <cstdio>
#include <string>

namespace BenchSupport
{
// How the simulated units of a benchmark take their time.
struct UnitKind
{
    int eraseMs = 0;
    int notReadyMs = 0;        // busy after each block
    int finaliseMs = 0;
    int replyDelayMs = 0;      // every reply about the unit this late
};

// `count` 0xA008 units at firmware 1.0.0 build 7 (they need the update).
inline std::string UnitsJson (int count, const UnitKind& kind)
{
    std::string units;
    for (int i = 0; i < count; ++i)
    {
        char unit[400];
        std::snprintf (unit, sizeof unit,
                       R"(%s{"key": "u%d", "uid": "VRX-U%d", "deviceId": "0xA008", "hardwareRevision": 1, )"
                       R"("firmware": "0x01000007", "eraseMs": %d, "notReadyMs": %d, "finaliseMs": %d%s})",
                       i == 0 ? "" : ", ", i, i, kind.eraseMs, kind.notReadyMs, kind.finaliseMs,
                       kind.replyDelayMs > 0 ? (R"(, "faults": {"replyDelayMs": )" + std::to_string (kind.replyDelayMs) + "}").c_str()
                                             : "");
        units += unit;
    }
    return R"({"units": [)" + units + "]}";
}
}
