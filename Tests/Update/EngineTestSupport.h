#pragma once

// What the engine tests share: an update engine over the driver-backed client
// and the in-process simulator, with a presenter that keeps what the engine
// last asked to show, and no widgets. The test drives the ticks: each moves
// the units' clock and the engine's on by the tick period, runs what the
// message loop would have run in between (the client's arrival and removal
// notifications), then calls the engine's Tick. Nothing here waits for real
// time.

#include "UpdateEngineTestAccess.h"

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Firmware/FirmwareCatalogue.h"
#include "Support/SmallImage.h"
#include "UnitAccess/VRX_UpdateClientInterface.h"

#include "Support/MessageLoop.h"
#include "Support/ShownLines.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>


namespace EngineTest
{
using PlatformTest::SimulatorHarness;
using PlatformTest::Unit;
using TestImages::SmallImageHex;
using UnitWire::ControlCommand;
using namespace std::chrono_literals;

inline constexpr uint32_t carried = 0x02000103;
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

// What the engine's view shows.
inline Shown ShownBy (const UpdateView& view)
{
    return { view.device.text, view.device.visible, view.status.text, view.status.visible,
             view.message.text, view.message.visible, view.buttonEnabled, view.buttonVisible };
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

// Keeps what the engine last asked to show, how many times it asked, and
// the plans of the runs that ended.
class RecordingPresenter final : public UpdatePresenter
{
public:
    void Show (const UpdateView& shown) override
    {
        view = shown;
        ++shows;
    }

    void RunEnded (const RunPlan& plan) override
    {
        std::vector<std::pair<std::string, UnitOutcome>> outcomes;
        for (const PlannedUnit& unit : plan.Units())
            outcomes.emplace_back (unit.uid, unit.outcome);
        runs.push_back (outcomes);
    }

    UpdateView view;
    int shows = 0;
    std::vector<std::vector<std::pair<std::string, UnitOutcome>>> runs;
};

class EngineRig final
{
public:
    // `beforeTheEngine` runs once the daemon serves and before the engine
    // first asks it anything.
    explicit EngineRig (std::vector<UnitDescription> units,
                        const std::function<void (SimulatorHarness&)>& beforeTheEngine = {})
        : daemon (units)
    {
        for (const UnitDescription& unit : units)
            keys.push_back (unit.key);
        if (beforeTheEngine)
            beforeTheEngine (daemon);
        auto client = std::make_unique<VRX_UpdateClientInterface> (
            std::chrono::seconds (10), [this] (std::chrono::milliseconds pause) { daemon.AdvanceClock (pause); });
        client->SetUpNotifications();
        engine = std::make_unique<UpdateEngine> (std::move (client), presenter, [this] { return Now(); });
        access = std::make_unique<UpdateEngineTestAccess> (*engine);
        engine->Initialize();
    }

    // No block was ever sent to a unit busy with the one before: a real unit
    // would have lost it.
    ~EngineRig()
    {
        engine.reset();
        Deliver();
        for (const std::string& key : keys)
            EXPECT_EQ (Property (key, "blocksRefusedBusy"), "0") << key;
    }

    const UpdateView& View() const { return presenter.view; }

    // The engine's clock: real time plus what the ticks moved on.
    std::chrono::steady_clock::time_point Now() const { return start + skipped; }

    // Runs whatever the message loop has pending now.
    static void Deliver() { MessageLoop::Deliver(); }

    // Runs the message loop until `done`, for notifications the daemon is
    // about to send; false after five seconds without.
    static bool DeliverUntil (const std::function<bool()>& done) { return MessageLoop::DeliverUntil (done); }

    // One tick, the units' clock and the engine's moved on by `period` first.
    void Tick (std::chrono::milliseconds period = tickPeriod)
    {
        daemon.AdvanceClock (period);
        skipped += period;
        Deliver();
        engine->Tick();
        ++ticks;
    }

    // Ticks until the engine is idle again; false when it is still busy after `limit` ticks.
    bool RunToIdle (int limit = 5000)
    {
        for (int i = 0; i < limit; ++i)
        {
            if (engine->State() == EngineState::Idle)
                return true;
            Tick();
        }
        return engine->State() == EngineState::Idle;
    }

    bool TickWhile (EngineState state, int limit = 5000)
    {
        for (int i = 0; i < limit && engine->State() == state; ++i)
            Tick();
        return engine->State() != state;
    }

    // Ticks until `done`, at most `limit` ticks.
    bool TickUntil (const std::function<bool()>& done, int limit = 5000)
    {
        for (int i = 0; i < limit && ! done(); ++i)
            Tick();
        return done();
    }

    void Press() { engine->StartUpdates(); }

    const UnitRecord* Listed (const std::string& key)
    {
        for (const UnitRecord& unit : engine->Client().unitList)
            if ("VRX-" + key == unit.uid)
                return &unit;
        return nullptr;
    }

    // Plugs the unit back in or power-cycles it, and waits until the
    // engine's scans list it as it came back.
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

    // The run worked on its one unit, `key`, to the end: the device line
    // counts it, the unit holds the data of the image it was given (`dataCrc`,
    // as DataCrcOf gives it) and, when `firmwareAfterPowerCycle` is given,
    // starts that version once power-cycled.
    testing::AssertionResult UpdatedTheOneUnit (const std::string& key, const std::string& dataCrc,
                                                const std::string& firmwareAfterPowerCycle = {})
    {
        if (View().device.text != "1 of 1 unit updated.\n")
            return testing::AssertionFailure() << "the device line reads \"" << View().device.text << "\"";
        if (const std::string held = Property (key, "storeCrc"); held != dataCrc)
            return testing::AssertionFailure() << key << " holds data " << held << ", not the image's " << dataCrc;
        if (const std::string after = Property (key, "firmwareAfterPowerCycle");
            ! firmwareAfterPowerCycle.empty() && after != firmwareAfterPowerCycle)
            return testing::AssertionFailure() << key << " starts " << after << " once power-cycled, not " << firmwareAfterPowerCycle;
        return testing::AssertionSuccess();
    }

    SimulatorHarness daemon;
    RecordingPresenter presenter;
    std::unique_ptr<UpdateEngine> engine;
    std::unique_ptr<UpdateEngineTestAccess> access;
    int ticks = 0;

private:
    std::vector<std::string> keys;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration skipped { 0 };
};

inline void WriteFile (const std::string& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}
}
