// The platform layer's cost against the unit simulator (in-process, on its
// own thread): a register read, the calls of one scan over 18 units, and one
// 4096-byte block.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace PlatformTest;

// Names count up from unit0 and the third field alternates: 0xA008 for even i, 0xA108 for odd i.
std::vector<UnitDescription> Units (int count)
{
    std::vector<UnitDescription> units;
    for (int i = 0; i < count; ++i)
        units.push_back (Unit ("unit" + std::to_string (i), uint16_t (0xA008 + (i % 2) * 0x100), 1, 0x01000007));
    return units;
}

void RegisterRead (benchmark::State& state)
{
    SimulatorHarness daemon (Units (1));
    io_connect_t connection = 0;
    // The harness serves one unit named "unit0", opened here with the prefix "VRX-". Opening stays
    // outside the loop, so only the reads are timed.
    if (Open ("VRX-unit0", connection) != kIOReturnSuccess)
    {
        state.SkipWithError ("cannot open the unit");
        return;
    }
    uint64_t value = 0;
    for (auto _ : state)
    {
        ReadRegister (connection, 0x000, value);
        benchmark::DoNotOptimize (value);
    }
    IOServiceClose (connection);
}
// The five repetitions are reported only as aggregates such as mean and deviation, not one by one.
BENCHMARK (RegisterRead)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// What one scan calls per unit: properties of the service and its parent,
// a probe connection with two register reads, and the releases.
void ScanOf18Units (benchmark::State& state)
{
    SimulatorHarness daemon (Units (18));
    // Lives outside the loop so that the count of the last pass can be checked after it.
    size_t units = 0;
    for (auto _ : state)
    {
        io_iterator_t iterator = 0;
        // This call consumes the matching dictionary, so there is no release for it; the iterator
        // is ours and is released at the end of each pass.
        IOServiceGetMatchingServices (kIOMainPortDefault, IOServiceNameMatching ("VRX_Driver"), &iterator);
        units = 0;
        // IOIteratorNext gives 0 once the list is exhausted. Each service it returns carries a
        // reference that the body must release.
        while (io_service_t service = IOIteratorNext (iterator))
        {
            CFMutableDictionaryRef properties = nullptr;
            IORegistryEntryCreateCFProperties (service, &properties, kCFAllocatorDefault, 0);
            io_registry_entry_t parent = 0;
            if (IORegistryEntryGetParentEntry (service, kIOServicePlane, &parent) == kIOReturnSuccess)
            {
                CFMutableDictionaryRef parentProperties = nullptr;
                if (IORegistryEntryCreateCFProperties (parent, &parentProperties, kCFAllocatorDefault, 0) == kIOReturnSuccess)
                    CFRelease (parentProperties);
                IOObjectRelease (parent);
            }
            io_connect_t connection = 0;
            if (IOServiceOpen (service, mach_task_self(), userClientType, &connection) == kIOReturnSuccess)
            {
                uint64_t value = 0;
                ReadRegister (connection, 0x000, value);
                ReadRegister (connection, 0x00C, value);
                IOServiceClose (connection);
            }
            // CFRelease must not be given null, which properties still is if no dictionary was
            // created.
            if (properties != nullptr)
                CFRelease (properties);
            IOObjectRelease (service);
            ++units;
        }
        IOObjectRelease (iterator);
    }
    if (units != 18)
        state.SkipWithError ("the scan did not see 18 units");
}
BENCHMARK (ScanOf18Units)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);

void BlockWrite (benchmark::State& state)
{
    SimulatorHarness daemon (Units (1));
    io_connect_t connection = 0;
    if (Open ("VRX-unit0", connection) != kIOReturnSuccess)
    {
        state.SkipWithError ("cannot open the unit");
        return;
    }
    const std::vector<uint8_t> block (4096, 0xA5);
    // Counts blocks since the last erase, modulo 1000. Starting at 0 makes the first pass erase
    // and begin programming before it writes.
    int blocksInStore = 0;
    for (auto _ : state)
    {
        // The store takes 4 MiB; start it again before it is full.
        if (blocksInStore == 0)
        {
            state.PauseTiming();
            Call (connection, Selector::startErase);
            Call (connection, Selector::beginProgramming);
            state.ResumeTiming();
        }
        // Wraps to 0 after 1000 blocks, which is 4,096,000 bytes, below the 4,194,304 of 4 MiB;
        // the next pass then erases with the clock stopped.
        blocksInStore = (blocksInStore + 1) % 1000;
        if (IOConnectCallStructMethod (connection, Selector::writeBlock, block.data(), block.size(), nullptr, nullptr)
            != kIOReturnSuccess)
        {
            state.SkipWithError ("a block was refused");
            // Leaves the loop rather than the function, so that the connection is still closed
            // below.
            break;
        }
    }
    IOServiceClose (connection);
}
BENCHMARK (BlockWrite)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
