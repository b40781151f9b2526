// The main window as a screen reader reads it, through JUCE's accessibility
// handlers: which widgets it finds, in which order, with which roles, names
// and values, before, during and after a run of the demo set; what the panel
// announces on the way; and the device line's list of units.

#include "Application/MainWindow.h"

#include "MainPanel/MainComponentTestAccess.h"
#include "MainPanel/ScreenReader.h"
#include "SimulatorHarness.h"
#include "TemporaryHome.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using PlatformTest::SimulatorHarness;
using PlatformTest::Unit;

using MessageLoop::Deliver;

const char* RoleName (juce::AccessibilityRole role)
{
    switch (role)
    {
        case juce::AccessibilityRole::button: return "button";
        case juce::AccessibilityRole::staticText: return "text";
        case juce::AccessibilityRole::progressBar: return "progress bar";
        case juce::AccessibilityRole::menuItem: return "menu";
        default: return "other";
    }
}

// What a screen reader walking the window meets, one element a line:
// role, name, and the value where the element has one.
std::vector<std::string> ReadWindow (juce::Component& window)
{
    std::vector<std::string> read;
    auto* handler = window.getAccessibilityHandler();
    if (handler == nullptr)
        return { "(the window has no accessibility handler)" };
    for (auto* element : handler->getChildren())
    {
        std::string line = std::string (RoleName (element->getRole())) + ": " + element->getTitle().toStdString();
        if (auto* value = element->getValueInterface())
            if (element->getRole() == juce::AccessibilityRole::progressBar)
                line += " = " + value->getCurrentValueAsString().toStdString();
        read.push_back (line);
    }
    return read;
}

// The window read as the active window. An inactive window's menu bar is
// disabled, and so not read; the tests share one display, and another test's
// window may take the activation at any moment. The window is brought to the
// front and read again until one whole reading was taken while it was active.
std::vector<std::string> ReadActiveWindow (juce::TopLevelWindow& window)
{
    std::vector<std::string> read;
    MessageLoop::DeliverUntil ([&] {
        if (! window.isActiveWindow())
        {
            window.toFront (true);
            return false;
        }
        read = ReadWindow (window);
        return window.isActiveWindow();
    });
    return read;
}

class WindowAccessibility : public testing::Test
{
protected:
    WindowAccessibility()
    {
        // The worker takes no step of its own: the test drives them.
        panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
        Deliver();
    }

    // One engine tick, with the units' clock moved on as far.
    void Tick()
    {
        daemon.AdvanceClock (std::chrono::milliseconds (100));
        Deliver();
        panel.Tick();
        Deliver();
    }

    SimulatorHarness daemon { { Unit ("a008", 0xA008, 1, 0x01000007), Unit ("a116", 0xA116, 2, 0x02000103) } };
    std::vector<juce::String> announced;
    ScreenReader::ScopedAnnouncementSink sink { [this] (const juce::String& text) { announced.push_back (text); } };
    VRXUpdaterApplication app;
    TemporaryHome home;
    VRXUpdaterApplication::MainWindow window { "VRX Updater", UnitWorker::Pace::WhenTold };
    MainComponentTestAccess panel { window.Panel() };
};

TEST_F (WindowAccessibility, ReadsTheWindowInOrderBeforeDuringAndAfterARun)
{
    const std::vector<std::string> idle { "menu: File", "text: Installs FW version 2.0.1 (build 3)",
                                          "text: 1 of 2 units needs updating.", "button: Update" };
    EXPECT_EQ (ReadActiveWindow (window), idle);

    window.Panel().StartUpdates();
    panel.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});   // the press, shown before the first step
    Deliver();
    for (int tick = 0; tick < 5000 && ! (panel.progressSlider().isVisible() && panel.progressSlider().getValue() > 0.4); ++tick)
        Tick();
    // No system bus here: the machine may sleep, and the quiet line says so.
    const auto during = ReadActiveWindow (window);
    ASSERT_EQ (during.size(), 6u) << ::testing::PrintToString (during);
    EXPECT_EQ (during[0], "menu: File");
    EXPECT_EQ (during[1], "text: Installs FW version 2.0.1 (build 3)");
    EXPECT_EQ (during[2], "text: VRX-a008");
    EXPECT_EQ (during[3], std::string ("text: ") + UpdateEngine::mayNotStayAwake);
    EXPECT_EQ (during[4], "text: Programming...");
    // The bar's value is the percentage the panel shows beside it, and that
    // is read once, as the bar's.
    const juce::String percent = juce::String (juce::roundToInt (panel.progressSlider().getValue() * 100)) + " %";
    EXPECT_EQ (during[5], "progress bar: Progress = " + percent.toStdString());
    EXPECT_EQ (panel.progressLabel().getText(), percent);
    EXPECT_TRUE (panel.progressLabel().isShowing());

    for (int tick = 0; tick < 5000 && ! panel.messageLabel().isVisible(); ++tick)
        Tick();
    const std::vector<std::string> after { "menu: File", "text: Installs FW version 2.0.1 (build 3)", "text: 1 of 2 units updated.",
                                           "text: Power-cycle VRX-a008 to start its new firmware." };
    EXPECT_EQ (ReadActiveWindow (window), after);

    // Each change of the device, status and message lines, once, as the line
    // shows it when the message thread is free again.
    const std::vector<juce::String> expected { "1 of 2 units needs updating.", "Initializing...", "VRX-a008",
                                               "Programming...", "Finalizing...", "1 of 2 units updated.",
                                               "Power-cycle VRX-a008 to start its new firmware." };
    EXPECT_EQ (announced, expected);
}

// The device line's tooltip, which a screen reader gives as its help, lists
// every attached unit with what it needs.
TEST_F (WindowAccessibility, TheDeviceLineListsTheAttachedUnits)
{
    const auto* device = panel.deviceLabel().getAccessibilityHandler();
    ASSERT_NE (device, nullptr);
    const juce::String units = "2 VRX units attached:\n"
                               "VRX-a008: device-id 0xA008, hardware revision 1, firmware 1.0.0 (build 7), needs updating\n"
                               "VRX-a116: device-id 0xA116, hardware revision 2, firmware 2.0.1 (build 3), up to date";
    EXPECT_EQ (device->getHelp(), units);
    EXPECT_EQ (panel.deviceLabel().getTooltip(), units);
}
}
