// ScanUnits over a full bus of simulated units. The app rescans on every
// 100 ms tick while a unit is in use, so one scan of 18 units must stay
// within 10 ms.

#include "SimulatorHarness.h"

#include "UnitAccess/VRX_UpdateClientInterface.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
void ScanOfEighteenUnits (benchmark::State& state)
{
    std::vector<UnitDescription> units;
    for (int i = 0; i < 18; ++i)
        units.push_back (PlatformTest::Unit ("unit" + std::to_string (i), i % 2 == 0 ? 0xA008 : 0xA116, 2, 0x01000007));
    PlatformTest::SimulatorHarness daemon (units);

    VRX_UpdateClientInterface client;
    client.Initialize (nullptr, nullptr);
    if (client.unitList.size() != units.size())
        state.SkipWithError ("the scan does not find every unit");

    for (auto _ : state)
    {
        client.ScanUnits();
        benchmark::DoNotOptimize (client.unitList.data());
    }
    state.counters["units"] = double (client.unitList.size());
}
BENCHMARK (ScanOfEighteenUnits)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
