/*
 * Plays a unit as a state machine that moves on when it is called, with no thread or timer of its
 * own. An update goes through StartErase, BeginProgramming, a run of WriteBlock calls and
 * Finalise, and PowerCycle then brings up what the store holds. Slow steps only note a deadline,
 * and Settle completes them the next time a method that depends on them runs. Two things are
 * tracked apart: `state` is the progress of the update and is lost at a power-cycle, while
 * `content` says what the store would boot and survives it.
 */
#include "Unit/SimulatedUnit.h"

#include "Unit/ImageCheck.h"
#include "Unit/UnitRegisters.h"
#include "Wire/UnitWire.h"

namespace Result = UnitWire::Result;

// Keeps a reference to the clock, which must outlive the unit.
SimulatedUnit::SimulatedUnit (UnitDescription d, const SimClock& c)
    : description (std::move (d)), clock (c)
{
}

// Checks the shape of a call and passes it to the method behind the selector. Outputs are cleared
// first, so a refused or failed call hands back none.
uint32_t SimulatedUnit::CallScalar (uint32_t selector, const std::vector<uint64_t>& inputs, uint32_t outputCount,
                                    std::vector<uint64_t>& outputs)
{
    outputs.clear();
    // As a driver's dispatch table checks them: exactly the method's counts,
    // neither fewer nor more, each way.
    auto shapeIs = [&] (size_t inputCount, uint32_t outputsGiven) {
        return inputs.size() == inputCount && outputCount == outputsGiven;
    };

    switch (selector)
    {
        // The offset is range-checked, not cut to 32 bits, because 0x100000700 would otherwise
        // land on register 0x700. The value is cut to its low 32 bits.
        case UnitSelectors::writeRegister:
            // The first scalar selects the register window; there is only window 0.
            if (! shapeIs (3, 0) || inputs[0] != 0 || inputs[1] > UINT32_MAX)
                return Result::badArgument;
            return WriteRegister (uint32_t (inputs[1]), uint32_t (inputs[2]));

        case UnitSelectors::readRegister:
        {
            if (! shapeIs (2, 1) || inputs[0] != 0 || inputs[1] > UINT32_MAX)
                return Result::badArgument;
            uint32_t value = 0;
            const uint32_t result = ReadRegister (uint32_t (inputs[1]), value);
            if (result == Result::success)
                outputs.push_back (value);
            return result;
        }

        case UnitSelectors::startErase:
        case UnitSelectors::beginProgramming:
        case UnitSelectors::finalise:
            if (! shapeIs (0, 0))
                return Result::badArgument;
            return selector == UnitSelectors::startErase ? StartErase()
                 : selector == UnitSelectors::beginProgramming ? BeginProgramming()
                 : Finalise();

        case UnitSelectors::readyForData:
            if (! shapeIs (0, 1))
                return Result::badArgument;
            outputs.push_back (ReadyForData() ? 1 : 0);
            return Result::success;

        case UnitSelectors::writeBlock:
            return Result::badArgument;   // a struct method

        // An unknown selector is told apart from a known one called the wrong way, which gets
        // badArgument.
        default:
            return Result::unsupported;
    }
}

uint32_t SimulatedUnit::CallStruct (uint32_t selector, const uint8_t* input, size_t size, uint32_t outputSize)
{
    if (selector == UnitSelectors::writeBlock)
        return outputSize == 0 ? WriteBlock (input, size) : Result::badArgument;   // it returns nothing
    // The range 25 to 29 also spans writeBlock, 28, but that has already returned above.
    if (selector == UnitSelectors::writeRegister || selector == UnitSelectors::readRegister
        || (selector >= UnitSelectors::startErase && selector <= UnitSelectors::readyForData))
        return Result::badArgument;   // scalar methods
    return Result::unsupported;
}

// Settles first, so a status read sees an erase or finalise that has just come due. Offsets must
// be multiples of 4 below 0x1000: 0xFFC is the last one, 0x702 is refused. On failure `value` is
// left alone.
uint32_t SimulatedUnit::ReadRegister (uint32_t offset, uint32_t& value)
{
    Settle();
    if (offset >= UnitRegisters::windowSize || offset % 4 != 0)
        return Result::badArgument;
    if (description.faults.failingReads.count (offset) != 0)
        return Result::ioError;

    // Registers without a case below read as 0 with success, and so does the status register that
    // the running firmware does not use.
    value = 0;
    // Hardware revision 0x12 with sub-revision 3 reads as 0x123. Firmware 0x01000007 shows its
    // status at 0x100, anything newer at 0x700. An active first update-mode register reads
    // 0x80005AC3.
    if (offset == UnitRegisters::firmwareVersion)
        value = description.firmwareVersion;
    else if (offset == UnitRegisters::secondaryVersion)
        value = description.secondaryVersion;
    else if (offset == UnitRegisters::hardwareInfo)
        value = uint32_t (description.hardwareRevision) << 4 | (description.hardwareSubRevision & 0xFu);
    else if (offset == UnitRegisters::StatusRegisterFor (description.firmwareVersion))
        value = StatusWord();
    else
        for (int i = 0; i < 3; ++i)
            if (offset == UnitRegisters::updateMode[i])
                value = UnitRegisters::updateModePattern[i] | (updateModeActive[i] ? UnitRegisters::updateModeActive : 0);
    return Result::success;
}

uint32_t SimulatedUnit::WriteRegister (uint32_t offset, uint32_t value)
{
    if (offset >= UnitRegisters::windowSize || offset % 4 != 0)
        return Result::badArgument;
    // Only bit 31 of the update-mode registers is writable; their patterns are fixed.
    for (int i = 0; i < 3; ++i)
        if (offset == UnitRegisters::updateMode[i])
        {
            // Other bits are dropped without an error: writing 0xFFFFFFFF to 0x500 reads back as
            // 0x80005AC3. The flag is only shown; erasing and programming do not depend on it.
            updateModeActive[i] = (value & UnitRegisters::updateModeActive) != 0;
            return Result::success;
        }
    return Result::notWritable;
}

// Accepted in any state; during an erase it starts the time afresh. Settling first commits a
// finalise that is already due, while one not yet due is abandoned. The store keeps its bytes
// until the erase completes.
uint32_t SimulatedUnit::StartErase()
{
    Settle();
    ++erasesStarted;
    state = State::Erasing;
    eraseEnds = clock.Now() + description.timing.erase;
    Settle();   // a zero erase time finishes at once
    return Result::success;
}

uint32_t SimulatedUnit::BeginProgramming()
{
    Settle();
    // Flash is programmed only after a successful erase.
    if (state != State::Erased)
        return Result::notReady;
    // Leaving Erased means a second pass needs a new erase.
    state = State::Programming;
    store.clear();
    image.reset();
    blocksSinceProgrammingBegan = 0;
    // Makes the unit ready for the first block at once.
    busyUntil = clock.Now();
    return Result::success;
}

// The order of the checks matters for the count of refused blocks: only a block of valid size sent
// while programming is counted as too early.
uint32_t SimulatedUnit::WriteBlock (const uint8_t* data, size_t size)
{
    Settle();
    if (size == 0 || size > UnitWire::maxBlockSize)
        return Result::badArgument;
    if (state != State::Programming)
        return Result::notReady;
    // A block sent while the unit is still busy with the last one is lost,
    // as on real hardware; counted, so that a sender that does not wait is seen.
    if (! ReadyForData())
    {
        ++blocksRefusedBusy;
        return Result::notReady;
    }
    // The block is refused whole and the state stays Programming. With 4194300 bytes held, 4 more
    // fit and 5 do not.
    if (store.size() + size > storeCapacity)
        return Result::noSpace;

    store.insert (store.end(), data, data + size);
    busyUntil = clock.Now() + description.timing.notReadyAfterBlock;
    ++blocksSinceProgrammingBegan;
    // The block that triggers the fault is still stored and answered with success. A limit of 0
    // acts like 1, as the test comes after the first block.
    if (description.faults.vanishAfterBlocks && blocksSinceProgrammingBegan >= *description.faults.vanishAfterBlocks)
        vanished = true;
    return Result::success;
}

// Answers success whatever was received, even outside Programming; the caller learns the verdict
// from the status register.
uint32_t SimulatedUnit::Finalise()
{
    Settle();
    // The verdict is taken now, on what was received; bit 17 reports it once
    // the unit's finalise time has passed.
    std::optional<FirmwareImageFormat::Header> header;
    if (state == State::Programming && ! description.faults.finaliseFails)
        header = ReadWholeImage (store);
    // A unit without a device-id fits no image.
    const bool fits = header && description.deviceId
                   && ImageFitsUnit (*header, *description.deviceId, description.hardwareRevision);
    // Held back until the deadline, so a power-cycle before then does not boot the new image.
    finalisingImage = fits ? header : std::nullopt;
    // Read now, so changing this fault later does not affect the finalise under way.
    finaliseFinishes = ! description.faults.finaliseNeverFinishes;
    finaliseEnds = clock.Now() + description.timing.finalise;
    state = State::Finalising;
    Settle();   // a zero finalise time finishes at once
    return Result::success;
}

// Looks only at the fault and the deadline, not at the state, so an idle unit answers ready as
// well.
bool SimulatedUnit::ReadyForData()
{
    if (description.faults.neverReady)
        return false;
    return clock.Now() >= busyUntil;
}

void SimulatedUnit::PowerCycle()
{
    Settle();
    // Still Erasing after Settle means the deadline has not come. With an erase error set the
    // erase counts as having done nothing, and the old content stays.
    if (state == State::Erasing && description.faults.eraseErrorBits == 0)
    {
        // Cut off half way: the old firmware is gone all the same.
        content = StoreContent::Erased;
        store.clear();
    }

    // Taken after the cut-off erase has been recorded in `content`, and before the fields it reads
    // are overwritten.
    const Outcome outcome = AfterPowerCycle();
    description.firmwareVersion = outcome.firmwareVersion;
    description.deviceId = outcome.deviceId;

    if (content != StoreContent::Image)
        store.clear();   // a partial programming pass is not kept
    state = State::Idle;
    for (auto& active : updateModeActive)
        active = false;
    // Zero deadlines leave the unit ready at once. The counts of erases and of refused blocks are
    // kept.
    busyUntil = eraseEnds = finaliseEnds = SimClock::Duration { 0 };
    finalisingImage.reset();
    blocksSinceProgrammingBegan = 0;
    vanished = false;
}

SimulatedUnit::State SimulatedUnit::CurrentState()
{
    Settle();
    return state;
}

// Tells the outcome without a power-cycle, from `content` as it is now; an erase still running is
// not counted here, PowerCycle adds that.
SimulatedUnit::Outcome SimulatedUnit::AfterPowerCycle()
{
    Settle();
    switch (content)
    {
        // Relies on Settle and RestoreStore, which set this content only together with a header in
        // `image`.
        case StoreContent::Image: return { image->version, image->deviceId };
        case StoreContent::Erased: return { UnitRegisters::factoryFirmware, description.deviceId };
        case StoreContent::Original: break;
    }
    return { description.firmwareVersion, description.deviceId };
}

uint32_t SimulatedUnit::StoreCrc() const
{
    return Crc32Of (store);
}

// The check of the whole image comes first, so the last four bytes are known to exist. It can
// succeed before Finalise, as soon as the last block is in.
std::optional<uint32_t> SimulatedUnit::ImageCrc() const
{
    if (! ReadWholeImage (store))
        return std::nullopt;
    return FirmwareImageFormat::StoredCrc (store.data(), store.size());
}

// Leaves the state and the description alone, so the firmware version and device-id must be
// restored separately. Bytes given with any content but Image are dropped.
void SimulatedUnit::RestoreStore (StoreContent savedContent, std::vector<uint8_t> bytes)
{
    content = savedContent;
    store = std::move (bytes);
    image.reset();
    if (content == StoreContent::Image)
    {
        image = ReadWholeImage (store);
        if (! image)
            content = StoreContent::Erased;   // a damaged saved image boots nothing
    }
    if (content != StoreContent::Image)
        store.clear();
}

const char* SimulatedUnit::StateName (State s)
{
    switch (s)
    {
        case State::Idle: return "idle";
        case State::Erasing: return "erasing";
        case State::Erased: return "erased";
        case State::EraseFailed: return "erase-failed";
        case State::Programming: return "programming";
        case State::Finalising: return "finalising";
        case State::Finalised: return "finalised";
        case State::FinaliseFailed: return "finalise-failed";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// Completes at most the one timed step under way; in any other state it does nothing. A deadline
// counts as reached at its exact time.
void SimulatedUnit::Settle()
{
    if (state == State::Finalising)
    {
        // With the fault the unit stays Finalising until another erase, finalise or power-cycle.
        if (! finaliseFinishes || clock.Now() < finaliseEnds)
            return;
        // A failed check leaves `content` as it was, so after a normal erase the factory firmware
        // comes up.
        if (finalisingImage)
        {
            state = State::Finalised;
            content = StoreContent::Image;
            image = finalisingImage;
        }
        else
            state = State::FinaliseFailed;
        finalisingImage.reset();
        return;
    }

    if (state != State::Erasing || clock.Now() < eraseEnds)
        return;
    // Read when the erase ends, so a fault set while it runs still counts. Store and content stay
    // untouched, and a power-cycle brings the old firmware back.
    if (description.faults.eraseErrorBits != 0)
    {
        state = State::EraseFailed;
        return;
    }
    state = State::Erased;
    content = StoreContent::Erased;
    store.clear();
    image.reset();
}

// Does not settle by itself; ReadRegister has done so before calling it.
uint32_t SimulatedUnit::StatusWord() const
{
    using namespace UnitRegisters;
    switch (state)
    {
        case State::Erased: return eraseDone;
        case State::EraseFailed: return description.faults.eraseErrorBits;
        // Reads 0x62020000, against 0x00020000 for a failed finalise. Bit 25 is also part of
        // eraseDone, so that bit alone does not tell the two apart.
        case State::Finalised: return finaliseFinished | finaliseSucceeded;
        case State::FinaliseFailed: return finaliseFinished;
        // These read 0, so the erase result disappears once programming begins.
        case State::Idle:
        case State::Erasing:
        case State::Programming:
        case State::Finalising: break;
    }
    return 0;
}
