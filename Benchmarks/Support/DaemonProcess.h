#pragma once

// The unit simulator daemon as a process of its own, as the program meets it:
// its replies cost a real socket round trip and its units keep real time.

#include "Support/UnitsJson.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace BenchSupport
{
// Serves `unitsJson` on a socket in a temporary folder that VRX_UNIT_SOCKET
// points at, until destroyed. The history of updates goes into the same
// folder (XDG_STATE_HOME), not the user's.
class DaemonProcess final
{
public:
    explicit DaemonProcess (const std::string& unitsJson)
    {
        folder.createDirectory();
        const auto unitFile = folder.getChildFile ("units.json");
        unitFile.replaceWithText (unitsJson);
        const auto socket = folder.getChildFile ("units.sock");
        setenv ("VRX_UNIT_SOCKET", socket.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        process.start (juce::StringArray { VRX_SIMULATOR_PATH, "serve", "--units", unitFile.getFullPathName(), "--socket",
                                           socket.getFullPathName(), "--quiet" },
                       0);
        for (int i = 0; i < 500 && ! socket.exists(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // The daemon's socket stays behind it; JUCE's folder walk passes over
    // sockets, so the folder goes with std::filesystem.
    ~DaemonProcess()
    {
        process.kill();
        process.waitForProcessToFinish (5000);
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

    DaemonProcess (const DaemonProcess&) = delete;
    DaemonProcess& operator= (const DaemonProcess&) = delete;

private:
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-bench-daemon-" + juce::Uuid().toString());
    juce::ChildProcess process;
};

}
