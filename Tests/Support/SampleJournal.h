#pragma once

// A journal with every kind of line and every state a record can reach,
// oldest first: an ended line alone as versions before the journal wrote it
// (VRX-old, awaiting its power-cycle), an update checked after its
// power-cycle (VRX-a, verified), a file that failed (VRX-b), a unit only
// examined (VRX-c), a damaged line (line 8), an update never ended (VRX-d,
// interrupted) and one that did not take (VRX-e). Times in UTC, as written.

#include <string>

namespace SampleJournal
{
inline std::string Text()
{
    const std::string unit = R"j("deviceId":"0xA008","versionBefore":"1.0.0 (build 7)","versionBeforeWord":"0x01000007")j";
    const std::string carried = R"j("imageToInstall":"2.0.1 (build 3)","imageVersionWord":"0x02000103")j";
    const std::string updated = R"j("imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"")j";
    const auto started = [&] (const char* time, const char* uid) {
        return R"j({"event":"started","time":")j" + std::string (time) + R"j(","source":"window","mode":"standard","uid":")j"
             + uid + "\"," + unit + "," + carried + "}\n";
    };
    return R"j({"time":"2026-06-01T12:00:00.000Z","source":"window","mode":"standard","uid":"VRX-old",)j" + unit + ","
         + updated + ",\"seconds\":4.012}\n"
         + started ("2026-12-16T19:27:10.000Z", "VRX-a")
         + R"j({"time":"2026-12-16T19:27:14.012Z","source":"window","mode":"standard","uid":"VRX-a",)j" + unit + ","
         + updated + ",\"seconds\":4.012}\n"
         + R"j({"event":"started","time":"2026-12-16T19:30:00.000Z","source":"command line","mode":"file","uid":"VRX-b",)j"
         + unit + R"j(,"imageToInstall":"good.hex","file":{"name":"good.hex","bytes":3000,"sha256":"6c0b6e2ab7bdf6ad1a7dc2ab4bd8f56a2b22ca2bb3d8bd8f1e3c47bd0c1d2e3f"}})j" "\n"
         + R"j({"time":"2026-12-16T19:30:01.500Z","source":"command line","mode":"file","uid":"VRX-b",)j" + unit
         + R"j(,"imageInstalled":null,"outcome":"failed","error":"Error (00400000)","seconds":1.5})j" "\n"
         + R"j({"time":"2026-12-16T19:30:01.600Z","source":"command line","mode":"standard","uid":"VRX-c","deviceId":"0xA116",)j"
           R"j("versionBefore":"2.0.1 (build 3)","versionBeforeWord":"0x02000103","imageInstalled":null,"outcome":"up to date",)j"
           R"j("error":"","seconds":0.1})j" "\n"
         + R"j({"event":"checked","time":"2026-12-16T19:40:00.000Z","source":"window","uid":"VRX-a","outcome":"verified",)j"
           R"j("versionSeen":"2.0.1 (build 3)","versionSeenWord":"0x02000103"})j" "\n"
         + R"j({"uid":"VRX-cut","outc)j" "\n"
         + started ("2026-12-16T19:45:00.000Z", "VRX-d")
         + started ("2026-12-16T19:50:00.000Z", "VRX-e")
         + R"j({"time":"2026-12-16T19:50:04.000Z","source":"window","mode":"standard","uid":"VRX-e",)j" + unit + ","
         + updated + ",\"seconds\":4.0}\n"
         + R"j({"event":"checked","time":"2026-12-16T20:10:00.000Z","source":"window","uid":"VRX-e","outcome":"did not take",)j"
           R"j("versionSeen":"1.0.0 (build 7)","versionSeenWord":"0x01000007"})j" "\n";
}
}
