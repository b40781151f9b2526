#pragma once

#include "FirmwareImageFormat.h"
#include "Unit/SimClock.h"
#include "Unit/UnitDescription.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One VRX unit as the driver's user client reaches it: registers, the erase,
// the programming of the firmware store block by block, the finalise check and
// what a power-cycle makes of the store. Every call returns a result code of
// UnitWire::Result. Time-based steps (erase, not ready after a block) settle
// lazily against the clock whenever the unit is asked anything.
class SimulatedUnit final
{
public:
    enum class State
    {
        Idle,
        Erasing,
        Erased,
        EraseFailed,
        Programming,
        Finalising,       // finalise called, bit 17 not yet come (never, with the fault)
        Finalised,
        FinaliseFailed
    };

    // What the store holds, which decides what a power-cycle brings up.
    enum class StoreContent
    {
        Original,   // the firmware the unit runs; nothing erased since
        Erased,     // erased, nothing finalised since: the factory firmware comes up
        Image       // a finalised image (`StoreBytes`)
    };

    // What the unit will run after a power-cycle.
    struct Outcome
    {
        uint32_t firmwareVersion = 0;
        std::optional<uint16_t> deviceId;
    };

    // Stores larger than this are refused block by block.
    static constexpr size_t storeCapacity = 4 * 1024 * 1024;

    SimulatedUnit (UnitDescription description, const SimClock& clock);

    const UnitDescription& Description() const { return description; }
    UnitFaults& Faults() { return description.faults; }

    // The external methods. `outputCount` (scalars) and `outputSize` (bytes)
    // are the caller's room for outputs, which must be exactly what the
    // method returns, as the inputs must be exactly what it takes.
    uint32_t CallScalar (uint32_t selector, const std::vector<uint64_t>& inputs, uint32_t outputCount,
                         std::vector<uint64_t>& outputs);
    uint32_t CallStruct (uint32_t selector, const uint8_t* input, size_t size, uint32_t outputSize = 0);

    uint32_t ReadRegister (uint32_t offset, uint32_t& value);
    uint32_t WriteRegister (uint32_t offset, uint32_t value);
    uint32_t StartErase();
    uint32_t BeginProgramming();
    uint32_t WriteBlock (const uint8_t* data, size_t size);
    uint32_t Finalise();
    bool ReadyForData();

    // Set once the "vanish after N blocks" fault has fired; the owner then takes
    // the unit off the bus.
    bool HasVanished() const { return vanished; }

    // Brings the unit back up running what its store holds; forgets the update
    // under way (status, mode bits, readiness).
    void PowerCycle();

    State CurrentState();
    Outcome AfterPowerCycle();
    size_t BytesReceived() const { return store.size(); }
    // Blocks that arrived while the unit was busy with the one before, since it was made.
    uint32_t BlocksRefusedBusy() const { return blocksRefusedBusy; }
    // Erases started since it was made, power-cycles included: two programs
    // that both wrote it show as two.
    uint32_t ErasesStarted() const { return erasesStarted; }
    // The CRC-32 of everything the store holds. For any whole image it is
    // the same constant (a CRC-32 over data and their own CRC always comes to
    // one value): it says that the store is whole, not which image it holds.
    uint32_t StoreCrc() const;
    // The CRC-32 the image in the store carries in its last four bytes, once
    // the store holds one whole image; none while it holds less or nothing.
    // Two units show the same only when they hold the same image.
    std::optional<uint32_t> ImageCrc() const;
    StoreContent Content() const { return content; }
    const std::vector<uint8_t>& StoreBytes() const { return store; }

    // For restoring a saved unit: the store as it was.
    void RestoreStore (StoreContent savedContent, std::vector<uint8_t> bytes);

    static const char* StateName (State state);

private:
    void Settle();
    uint32_t StatusWord() const;

    UnitDescription description;
    const SimClock& clock;

    State state = State::Idle;
    StoreContent content = StoreContent::Original;
    std::vector<uint8_t> store;                          // bytes received, or the finalised image
    std::optional<FirmwareImageFormat::Header> image;    // of a finalised store
    bool updateModeActive[3] = { false, false, false };
    SimClock::Duration eraseEnds { 0 };
    SimClock::Duration busyUntil { 0 };
    SimClock::Duration finaliseEnds { 0 };
    std::optional<FirmwareImageFormat::Header> finalisingImage;   // what a finalise under way commits
    bool finaliseFinishes = false;                                 // false: bit 17 never comes
    uint32_t blocksSinceProgrammingBegan = 0;
    uint32_t blocksRefusedBusy = 0;
    uint32_t erasesStarted = 0;
    bool vanished = false;
};
