#pragma once

// What the main-panel tests share: a panel over the driver-backed client, as
// the program builds it, talking to the in-process unit simulator; and what
// the summary's widgets show.

#include "MainComponentTestAccess.h"
#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Support/ShownLines.h"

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

// What the panel's widgets show.
inline Shown ShownBy (MainComponentTestAccess& access)
{
    return { access.deviceLabel().getText().toStdString(), access.deviceLabel().isVisible(),
             access.statusLabel().getText().toStdString(), access.statusLabel().isVisible(),
             access.messageLabel().getText().toStdString(), access.messageLabel().isVisible(),
             access.updateAllButton().isEnabled(), access.updateAllButton().isVisible() };
}
}
