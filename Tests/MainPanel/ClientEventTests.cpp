// The client's events as the panel takes them, and the client's end with the
// panel's.

#include "PanelTestSupport.h"
#include "Support/CapturedDebugLog.h"

namespace
{
using namespace PanelTest;

// The smallest valid image: the end-of-file record alone.
const char* const emptyImage = ":00000001FF\n";

// The engine as a run leaves it while the unit is connected and programming
// (on the worker).
void ConnectAsARunDoes (UpdateEngineTestAccess& engine, size_t unit)
{
    engine.client().ConnectUnit (engine.client().unitList.at (unit).service);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ (engine.client().GetTransferBuffer (buffer, size), ClientStatus::Ok);
    engine.bufferReady() = true;
    engine.embeddedImage() = HexImage::LoadText (emptyImage);
    ASSERT_TRUE (engine.embeddedImage()->IsValid());
}

// Connecting the next unit lets the first go: its buffer and its image are
// gone, and the message line is cleared; the summary's lines stay.
TEST (ClientEvents, DisconnectedDropsTheBufferTheImageAndTheMessage)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA116, 2, 0x02000100) });
    auto panel = BuildPanel();
    MainComponentTestAccess access (*panel);
    access.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess& engine) { ConnectAsARunDoes (engine, 0); });
    access.messageLabel().setText ("Power-cycle VRX-a to start its new firmware.", juce::dontSendNotification);
    access.messageLabel().setVisible (true);
    const Shown before = ShownBy (access);

    CapturedDebugLog debugLog;
    bool bufferReady = true;
    bool imageKept = true;
    access.OnEngine ([&] (UpdateEngine&, UpdateEngineTestAccess& engine) {
        engine.client().ConnectUnit (engine.client().unitList.at (1).service);
        bufferReady = engine.bufferReady();
        imageKept = engine.embeddedImage() != nullptr;
    });
    EXPECT_EQ (debugLog.Text(), CapturedDebugLog::disconnectLine);

    EXPECT_FALSE (bufferReady);
    EXPECT_FALSE (imageKept);
    Shown expected = before;
    expected.message.clear();
    expected.messageVisible = false;
    EXPECT_EQ (ShownBy (access), expected);
}

// The panel's client goes with the panel, before its widgets: the connected
// unit is let go (the panel still hears Disconnected) and is free afterwards.
TEST (ClientEvents, DestroyingThePanelLetsTheConnectedUnitGo)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    auto panel = BuildPanel();
    MainComponentTestAccess (*panel).OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess& engine) {
        ConnectAsARunDoes (engine, 0);
    });
    io_connect_t connection = 0;
    ASSERT_EQ (PlatformTest::Open ("VRX-a", connection), kIOReturnExclusiveAccess);

    CapturedDebugLog debugLog;
    panel.reset();
    EXPECT_EQ (debugLog.Text(), CapturedDebugLog::disconnectLine);
    EXPECT_EQ (PlatformTest::Open ("VRX-a", connection), kIOReturnSuccess);
    IOServiceClose (connection);
}
}
