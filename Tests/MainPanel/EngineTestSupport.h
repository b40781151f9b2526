#pragma once

// What the engine tests share: a real panel over the driver-backed client and
// the in-process simulator, whose ticks the test drives. Each tick moves the
// units' clock on by the tick period, runs what the message loop would have
// run in between (the client's arrival and removal notifications), then calls
// the panel's timerCallback. The finalise waits move the clock instead of
// sleeping, so nothing here waits for real time.

#include "PanelTestSupport.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Support/SmallImage.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// JUCE's own step of its message loop on Linux: runs the next pending message
// or event source, or returns false at once when there is none.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EngineTest
{
using namespace PanelTest;
using TestImages::SmallImageHex;
using namespace std::chrono_literals;

inline constexpr auto tickPeriod = 100ms;

// A unit that takes its time as a real one does: the erase 1.5 s, 2 ms busy
// after each block, finalising 1 s.
inline UnitDescription TimedUnit (const std::string& key, uint16_t deviceId, uint16_t revision, uint32_t firmware)
{
    UnitDescription unit = Unit (key, deviceId, revision, firmware);
    unit.timing.erase = 1500ms;
    unit.timing.notReadyAfterBlock = 2ms;
    unit.timing.finalise = 1000ms;
    return unit;
}

// The CRC-32 of an image's data bytes in file order: what a unit holds after
// it was programmed with the whole image.
inline std::string DataCrcOf (HexImage& image)
{
    image.Rewind();
    std::vector<uint8_t> chunk (4096);
    uLong crc = crc32 (0L, Z_NULL, 0);
    uint32_t start = 0;
    while (! image.AtEnd() && ! image.HasFailed())
    {
        const uint32_t length = image.ReadChunk (chunk.data(), uint32_t (chunk.size()), start);
        crc = crc32 (crc, chunk.data(), uInt (length));
    }
    image.Rewind();
    char text[16];
    std::snprintf (text, sizeof text, "0x%08X", unsigned (crc));
    return text;
}

inline std::string EmbeddedDataCrc (uint16_t deviceId, uint16_t revision, UpdateMode mode)
{
    const char* text = ChooseEmbeddedImage (deviceId, revision, mode);
    if (text == nullptr)
        return "none";
    const auto image = HexImage::LoadText (text);
    return DataCrcOf (*image);
}

class EngineRig final
{
public:
    explicit EngineRig (std::vector<UnitDescription> units)
        : daemon (std::move (units)),
          panel (std::make_unique<MainComponent> ([this] {
              return MainComponent::CreateDriverClient (std::chrono::seconds (10),
                                                        [this] (std::chrono::milliseconds pause) { daemon.AdvanceClock (pause); });
          })),
          access (*panel)
    {
        // The test drives the ticks.
        panel->stopTimer();
    }

    ~EngineRig()
    {
        panel.reset();
        Deliver();
    }

    // Runs whatever the message loop has pending now.
    static void Deliver()
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // Runs the message loop until `done`, for notifications the daemon is
    // about to send; false after five seconds without.
    static bool DeliverUntil (const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (Deliver(); ! done(); Deliver())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (1ms);
        }
        return true;
    }

    void Tick()
    {
        daemon.AdvanceClock (tickPeriod);
        Deliver();
        panel->timerCallback();
        ++ticks;
    }

    // Ticks until the engine is idle again; false when it is still busy after `limit` ticks.
    bool RunToIdle (int limit = 5000)
    {
        for (int i = 0; i < limit; ++i)
        {
            if (access.engineState() == EngineState::Idle)
                return true;
            Tick();
        }
        return access.engineState() == EngineState::Idle;
    }

    bool TickWhile (EngineState state, int limit = 5000)
    {
        for (int i = 0; i < limit && access.engineState() == state; ++i)
            Tick();
        return access.engineState() != state;
    }

    void Press() { panel->buttonClicked (&access.updateAllButton()); }

    const UnitRecord* Listed (const std::string& key)
    {
        for (const UnitRecord& unit : access.client().unitList)
            if ("VRX-" + key == unit.uid)
                return &unit;
        return nullptr;
    }

    // Plugs the unit back in or power-cycles it, and waits until the panel's
    // scans list it as it came back.
    bool BringBack (ControlCommand command, const std::string& key)
    {
        const UnitRecord* before = Listed (key);
        const io_service_t oldService = before != nullptr ? before->service : 0;
        if (daemon.Control (command, key) != "")
            return false;
        const std::string firmware = Property (key, "firmware");
        return DeliverUntil ([&] {
            const UnitRecord* unit = Listed (key);
            char listed[16];
            std::snprintf (listed, sizeof listed, "0x%08X", unit != nullptr ? unit->firmwareVersion : 0u);
            return unit != nullptr && unit->service != oldService && unit->status == ClientStatus::Ok && firmware == listed;
        });
    }

    std::string Property (const std::string& key, const char* property)
    {
        return daemon.Listing (key)[property].toString().toStdString();
    }

    SimulatorHarness daemon;
    std::unique_ptr<MainComponent> panel;
    MainComponentTestAccess access;
    int ticks = 0;
};

inline void WriteFile (const std::string& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}
}
