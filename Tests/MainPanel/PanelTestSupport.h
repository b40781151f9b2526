#pragma once

// What the main-panel tests share: a panel over the driver-backed client, as
// the program builds it, talking to the in-process unit simulator; and what
// the summary's widgets show.

#include "MainComponentTestAccess.h"
#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace PanelTest
{
using PlatformTest::SimulatorHarness;
using PlatformTest::Unit;
using UnitWire::ControlCommand;

inline constexpr uint32_t carried = 0x02000103;

// Finalise polls pause a millisecond instead of ten seconds.
inline std::unique_ptr<MainComponent> BuildPanel()
{
    return std::make_unique<MainComponent> ([] { return MainComponent::CreateDriverClient (std::chrono::milliseconds (1)); });
}

// The three lines and the button, in a form that reads well in a failure.
struct Shown
{
    std::string device;
    bool deviceVisible;
    std::string status;
    bool statusVisible;
    std::string message;
    bool messageVisible;
    bool buttonEnabled;
    bool buttonVisible;

    bool operator== (const Shown& other) const
    {
        return device == other.device && deviceVisible == other.deviceVisible && status == other.status
            && statusVisible == other.statusVisible && message == other.message
            && messageVisible == other.messageVisible && buttonEnabled == other.buttonEnabled
            && buttonVisible == other.buttonVisible;
    }
};

inline void PrintTo (const Shown& shown, std::ostream* out)
{
    const auto line = [out] (const char* name, const std::string& text, bool visible) {
        *out << name << (visible ? " (visible) \"" : " (hidden) \"") << juce::String (text).replace ("\n", "\\n") << "\"; ";
    };
    line ("device", shown.device, shown.deviceVisible);
    line ("status", shown.status, shown.statusVisible);
    line ("message", shown.message, shown.messageVisible);
    *out << "button " << (shown.buttonEnabled ? "enabled" : "disabled") << (shown.buttonVisible ? ", visible" : ", hidden");
}

inline Shown ShownBy (MainComponentTestAccess& access)
{
    return { access.deviceLabel().getText().toStdString(), access.deviceLabel().isVisible(),
             access.statusLabel().getText().toStdString(), access.statusLabel().isVisible(),
             access.messageLabel().getText().toStdString(), access.messageLabel().isVisible(),
             access.updateAllButton().isEnabled(), access.updateAllButton().isVisible() };
}
}
