// The update engine's cost when it is hosted on the message thread (the
// tests' way, at the one-block-per-tick pace), with the panel and the
// driver-backed client as the program builds them.
//  - BM_ProgrammingTick: one tick while programming (readiness poll, one
//    4096-byte chunk read from the image and sent, the widgets). In-process
//    simulator, no waiting.
//  - BM_OneUnitStall: a whole unit against the simulator daemon in a process
//    of its own, in real time (finalising takes the demo set's 1 s, polled
//    tick by tick): the ready ticks after the erase and the longest single
//    tick, finalise included: the window's longest stand-still.
//  - BM_TenUnitsInARow: ten units in one run; what the program's resident
//    memory grew by (the daemon's memory is its own).

#include "MainPanel/MainComponentTestAccess.h"
#include "MainPanel/MainComponent.h"
#include "SimulatorHarness.h"
#include "Support/DaemonProcess.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using namespace std::chrono_literals;

void Deliver()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

double ResidentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return 0.0;
}

std::unique_ptr<MainComponent> BuildPanel (std::function<void (std::chrono::milliseconds)> sleeper = {})
{
    auto panel = std::make_unique<MainComponent> ([sleeper] { return MainComponent::CreateDriverClient (10s, sleeper); });
    panel->stopTimer();   // the benchmark drives the ticks
    return panel;
}

void BM_ProgrammingTick (benchmark::State& state)
{
    PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA008, 1, 0x01000007) });
    auto panel = BuildPanel ([&daemon] (std::chrono::milliseconds pause) { daemon.AdvanceClock (pause); });
    MainComponentTestAccess access (*panel);
    const auto startProgramming = [&] {
        panel->StartUpdates();
        while (access.engineState() == EngineState::Erasing)
            panel->timerCallback();
    };
    startProgramming();
    for (auto _ : state)
    {
        panel->timerCallback();
        if (access.engineState() != EngineState::Programming)
        {
            state.PauseTiming();
            Deliver();
            startProgramming();
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_ProgrammingTick)->Unit (benchmark::kMicrosecond);

struct RunFigures
{
    int readyTicks = 0;       // programming ticks (the unit is ready on each); the last one starts the finalise
    double longestTickMs = 0.0;
};

// Ticks the run to its end, `spacing` apart.
RunFigures RunToTheEnd (MainComponent& panel, MainComponentTestAccess& access, std::chrono::milliseconds spacing)
{
    RunFigures figures;
    panel.StartUpdates();
    while (access.engineState() != EngineState::Idle)
    {
        std::this_thread::sleep_for (spacing);
        Deliver();
        const bool programming = access.engineState() == EngineState::Programming;
        const auto before = std::chrono::steady_clock::now();
        panel.timerCallback();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - before;
        figures.longestTickMs = std::max (figures.longestTickMs, took.count());
        figures.readyTicks += programming ? 1 : 0;
    }
    return figures;
}

void BM_OneUnitStall (benchmark::State& state)
{
    // The unit is busy 2 ms after each block and ready on every tick 3 ms apart.
    BenchSupport::DaemonProcess daemon (BenchSupport::UnitsJson (1, { 0, 2, 1000, 0 }));
    for (auto _ : state)
    {
        auto panel = BuildPanel();
        MainComponentTestAccess access (*panel);
        const RunFigures figures = RunToTheEnd (*panel, access, 3ms);
        state.counters["ready_ticks"] = figures.readyTicks;
        state.counters["longest_tick_ms"] = figures.longestTickMs;
        panel.reset();
        Deliver();
    }
}
BENCHMARK (BM_OneUnitStall)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_TenUnitsInARow (benchmark::State& state)
{
    BenchSupport::DaemonProcess daemon (BenchSupport::UnitsJson (10, {}));
    for (auto _ : state)
    {
        auto panel = BuildPanel();
        MainComponentTestAccess access (*panel);
        const double before = ResidentMegabytes();
        RunToTheEnd (*panel, access, 0ms);
        state.counters["units_done"] = access.engine().Plan().Count (UnitOutcome::Updated);
        state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
        panel.reset();
        Deliver();
    }
}
BENCHMARK (BM_TenUnitsInARow)->Unit (benchmark::kMillisecond)->Iterations (1);
}
