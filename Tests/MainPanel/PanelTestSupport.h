#pragma once

// What the main-panel tests share: a panel over the driver-backed client, as
// the program builds it, talking to the in-process unit simulator, its engine
// on the panel's unit worker, stepped by the test; and what the summary's
// widgets show.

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

// Finalise polls pause a millisecond instead of ten seconds. The worker takes
// no step of its own; the panel shows the first scan's summary on return.
inline std::unique_ptr<MainComponent> BuildPanel (const MainComponent::ClientFactory& makeClient = {})
{
    auto panel = std::make_unique<MainComponent> (
        makeClient ? makeClient : [] { return MainComponent::CreateDriverClient (std::chrono::milliseconds (1)); },
        UnitWorker::Pace::WhenTold);
    MainComponentTestAccess (*panel).OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess&) {});
    return panel;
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
