// The update engine's own cost, ticked by the benchmark as its unit worker
// ticks it, over the driver-backed client as the program builds it.
//  - BM_ProgrammingTick: one tick while programming (readiness poll, one
//    4096-byte chunk read from the image and sent, the view). In-process
//    simulator, no waiting.
//  - BM_OneUnitStall: a whole unit against the simulator daemon in a process
//    of its own, in real time (finalising takes the demo set's 1 s, polled
//    tick by tick): the ready ticks after the erase and the longest single
//    tick, finalise included: the longest a command posted to the worker
//    waits.
//  - BM_TenUnitsInARow: ten units in one run; what the program's resident
//    memory grew by (the daemon's memory is its own).

#include "MainPanel/MainComponent.h"
#include "SimulatorHarness.h"
#include "Support/DaemonProcess.h"
#include "Update/UpdateEngine.h"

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

// Shows nothing: the engine's cost alone.
class Unseen final : public UpdatePresenter
{
public:
    void Show (const UpdateView&) override {}
};

std::unique_ptr<UpdateEngine> BuildEngine (Unseen& presenter, std::function<void (std::chrono::milliseconds)> sleeper = {})
{
    auto engine = std::make_unique<UpdateEngine> (MainComponent::CreateDriverClient (10s, std::move (sleeper)), presenter);
    engine->Initialize();
    return engine;
}

void BM_ProgrammingTick (benchmark::State& state)
{
    PlatformTest::SimulatorHarness daemon ({ PlatformTest::Unit ("a", 0xA008, 1, 0x01000007) });
    Unseen presenter;
    auto engine = BuildEngine (presenter, [&daemon] (std::chrono::milliseconds pause) { daemon.AdvanceClock (pause); });
    const auto startProgramming = [&] {
        engine->StartUpdates();
        while (engine->State() == EngineState::Erasing)
            engine->Tick();
    };
    startProgramming();
    for (auto _ : state)
    {
        engine->Tick();
        if (engine->State() != EngineState::Programming)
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

// Ticks the run to its end, `spacing` apart, running the unit notifications
// in between as the worker's run loop does.
RunFigures RunToTheEnd (UpdateEngine& engine, std::chrono::milliseconds spacing)
{
    RunFigures figures;
    engine.StartUpdates();
    while (engine.State() != EngineState::Idle)
    {
        std::this_thread::sleep_for (spacing);
        Deliver();
        const bool programming = engine.State() == EngineState::Programming;
        const auto before = std::chrono::steady_clock::now();
        engine.Tick();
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
        Unseen presenter;
        auto engine = BuildEngine (presenter);
        const RunFigures figures = RunToTheEnd (*engine, 3ms);
        state.counters["ready_ticks"] = figures.readyTicks;
        state.counters["longest_tick_ms"] = figures.longestTickMs;
        engine.reset();
        Deliver();
    }
}
BENCHMARK (BM_OneUnitStall)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_TenUnitsInARow (benchmark::State& state)
{
    BenchSupport::DaemonProcess daemon (BenchSupport::UnitsJson (10, {}));
    for (auto _ : state)
    {
        Unseen presenter;
        auto engine = BuildEngine (presenter);
        const double before = ResidentMegabytes();
        RunToTheEnd (*engine, 0ms);
        state.counters["units_done"] = engine->Plan().Count (UnitOutcome::Updated);
        state.counters["rss_growth_MB"] = ResidentMegabytes() - before;
        engine.reset();
        Deliver();
    }
}
BENCHMARK (BM_TenUnitsInARow)->Unit (benchmark::kMillisecond)->Iterations (1);
}
