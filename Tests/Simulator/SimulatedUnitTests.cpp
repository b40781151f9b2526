/*
 * Drives a SimulatedUnit by direct calls, from register access through erase, block programming
 * and finalise to a power-cycle, and checks result codes, status bits and state. Time comes from a
 * ManualClock that the fixture shares with the unit, so a busy period ends only when a test
 * advances it. The usual path is Make, EraseAndProgram, Status and then PowerCycle, after which
 * register 0x000 tells which firmware came up. Order matters: programming is refused before a
 * finished erase, and blocks are refused before programming has begun.
 */
#include "SimulatorTestSupport.h"

#include "Unit/ImageCheck.h"
#include "Unit/SimulatedUnit.h"
#include "Unit/UnitRegisters.h"
#include "Wire/UnitWire.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace SimTest;
namespace Result = UnitWire::Result;
using State = SimulatedUnit::State;
using std::chrono::milliseconds;

// Both bits together mean an accepted image. A refused one shows finaliseFinished alone, so tests
// compare the whole status value and not just one bit.
constexpr uint32_t successStatus = UnitRegisters::finaliseFinished | UnitRegisters::finaliseSucceeded;

// The clock is declared before the unit and so outlives it, which the unit needs because it reads
// the time from that clock.
class UnitFixture : public testing::Test
{
protected:
    // Replaces any earlier unit, so a reference from a previous call is dead afterwards. The clock
    // is not reset: a new unit starts at whatever time the test has reached.
    SimulatedUnit& Make (UnitDescription description)
    {
        unit = std::make_unique<SimulatedUnit> (std::move (description), clock);
        return *unit;
    }

    uint32_t Read (uint32_t offset)
    {
        // A recognisable starting value, so a read that reports success without storing anything
        // doesn't pass for a register holding 0. The check is an EXPECT because ASSERT can't be
        // used in a function that returns a value.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ (unit->ReadRegister (offset, value), Result::success) << "offset " << offset;
        return value;
    }

    // The status register's offset depends on the firmware version: 0x100 up to 0x01000007 and
    // 0x700 from 0x01000008. Tests that go through here needn't know which one applies.
    uint32_t Status() { return Read (UnitRegisters::StatusRegisterFor (unit->Description().firmwareVersion)); }

    // Sends `bytes` in blocks of at most 4096 as the updater does, moving the
    // clock past each busy time.
    void SendInBlocks (const Bytes& bytes)
    {
        // 10000 bytes go out as 4096, 4096 and 1808. The clock moves after each write because a
        // block sent during the busy time is refused. A failed ASSERT leaves only this helper; the
        // calling test carries on.
        for (size_t at = 0; at < bytes.size(); at += UnitWire::maxBlockSize)
        {
            const size_t size = std::min (UnitWire::maxBlockSize, bytes.size() - at);
            ASSERT_EQ (unit->WriteBlock (bytes.data() + at, size), Result::success) << "block at " << at;
            clock.Advance (unit->Description().timing.notReadyAfterBlock);
        }
    }

    // Returns as soon as finalise has been started. A unit with a finalise time is then still
    // busy, and the test must advance the clock itself before it looks for the outcome. Calling it
    // again on the same unit erases and replaces what was there.
    void EraseAndProgram (const Bytes& bytes)
    {
        ASSERT_EQ (unit->StartErase(), Result::success);
        clock.Advance (unit->Description().timing.erase);
        ASSERT_EQ (Status(), UnitRegisters::eraseDone);
        ASSERT_EQ (unit->BeginProgramming(), Result::success);
        SendInBlocks (bytes);
        ASSERT_EQ (unit->Finalise(), Result::success);
    }

    ManualClock clock;
    std::unique_ptr<SimulatedUnit> unit;
};

// ---- registers ------------------------------------------------------------

TEST_F (UnitFixture, RegistersShowIdentityAndPatterns)
{
    Make (Unit (0xA116, 2, 0x02000103));
    EXPECT_EQ (Read (0x000), 0x02000103u);
    EXPECT_EQ (Read (0x004), 0x00050006u);
    // The revision sits above the sub-revision's four bits: revision 2 and sub-revision 3 read as
    // 0x23.
    EXPECT_EQ (Read (0x00C), (2u << 4) | 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (Read (UnitRegisters::updateMode[i]), UnitRegisters::updateModePattern[i]);
    EXPECT_EQ (Read (0x300), 0u) << "an unused register reads 0";
}

TEST_F (UnitFixture, StatusRegisterFollowsTheRunningFirmware)
{
    // The cases sit on both sides of the change, 0x01000007 and 0x01000008. The erase comes first
    // because it gives the status register a value other than 0, which tells it from the offset
    // not in use.
    struct Case { uint32_t firmware; uint32_t status; uint32_t other; };
    for (const Case c : { Case { 0x01000006, 0x100, 0x700 }, Case { 0x01000007, 0x100, 0x700 },
                          Case { 0x01000008, 0x700, 0x100 }, Case { 0x02000103, 0x700, 0x100 } })
    {
        Make (Unit (0xA008, 1, c.firmware));
        unit->StartErase();
        EXPECT_EQ (Read (c.status), UnitRegisters::eraseDone) << std::hex << c.firmware;
        EXPECT_EQ (Read (c.other), 0u) << std::hex << c.firmware;
    }
}

TEST_F (UnitFixture, OnlyBit31OfTheModeRegistersIsWritable)
{
    Make (Unit (0xA008, 1, 0x01000007));
    const uint32_t mode1 = UnitRegisters::updateMode[1];
    // Of 0x8000FFFF only the top bit is taken and the low bits are dropped, so the pattern still
    // reads back beneath it. Writing the pattern alone then restores the register.
    EXPECT_EQ (unit->WriteRegister (mode1, 0x8000FFFF), Result::success);
    EXPECT_EQ (Read (mode1), 0x80000000u | UnitRegisters::updateModePattern[1]);
    EXPECT_EQ (Read (UnitRegisters::updateMode[0]), UnitRegisters::updateModePattern[0]) << "the others unchanged";
    EXPECT_EQ (unit->WriteRegister (mode1, UnitRegisters::updateModePattern[1]), Result::success);
    EXPECT_EQ (Read (mode1), UnitRegisters::updateModePattern[1]);

    // The firmware version is refused outright, unlike the stray low bits above, which are ignored
    // while the write succeeds.
    EXPECT_EQ (unit->WriteRegister (0x000, 0x09000000), Result::notWritable);
    EXPECT_EQ (Read (0x000), 0x01000007u);
}

TEST_F (UnitFixture, MalformedCallsAreRefused)
{
    Make (Unit (0xA008, 1, 0x01000007));
    // The inputs of selector 14 are a window and an offset. badArgument means a known selector
    // called in the wrong shape, unsupported a selector the unit doesn't have. The offset
    // 0x100000000 is there because cut to 32 bits it would become 0, a valid offset, so the range
    // check has to see all 64 bits.
    struct Case { uint32_t selector; std::vector<uint64_t> inputs; uint32_t outputCount; uint32_t result; };
    const Case cases[] = {
        { 14, { 0, 0x000 }, 1, Result::success },
        { 14, { 0, 0x000 }, 0, Result::badArgument },         // no room for the value
        { 14, { 0 }, 1, Result::badArgument },                // too few inputs
        { 14, { 1, 0x000 }, 1, Result::badArgument },         // window other than 0
        { 14, { 0, 0x002 }, 1, Result::badArgument },         // unaligned
        { 14, { 0, 0x1000 }, 1, Result::badArgument },        // outside the window
        { 14, { 0, 0x100000000 }, 1, Result::badArgument },
        { 13, { 0, 0x500 }, 0, Result::badArgument },
        { 25, { 7 }, 0, Result::badArgument },
        { 29, {}, 0, Result::badArgument },
        { 28, {}, 0, Result::badArgument },                   // a struct method
        { 14, { 0, 0x000 }, 2, Result::badArgument },         // more room than the method returns
        { 25, {}, 1, Result::badArgument },
        { 29, {}, 2, Result::badArgument },
        { 12, {}, 0, Result::unsupported },
        { 30, {}, 0, Result::unsupported },
    };
    for (const auto& c : cases)
    {
        std::vector<uint64_t> outputs;
        EXPECT_EQ (unit->CallScalar (c.selector, c.inputs, c.outputCount, outputs), c.result)
            << "selector " << c.selector << " with " << c.inputs.size() << " inputs";
        // A refused call leaves the outputs empty, so a caller can't mistake a leftover value for
        // a register's.
        EXPECT_EQ (outputs.size(), c.result == Result::success ? 1u : 0u);
    }
    const uint8_t byte = 0;
    // Selector 14 exists, but as a scalar method, so calling it with a struct is a bad argument
    // and not an unknown selector.
    EXPECT_EQ (unit->CallStruct (14, &byte, 1), Result::badArgument);
    EXPECT_EQ (unit->CallStruct (28, &byte, 1, 4), Result::badArgument) << "the block method returns nothing";
    EXPECT_EQ (unit->CallStruct (99, &byte, 1), Result::unsupported);
}

// ---- erase, programming, finalise -------------------------------------------

TEST_F (UnitFixture, EraseTakesItsTime)
{
    auto description = Unit (0xA116, 2, 0x02000103);
    description.timing.erase = milliseconds (1500);
    Make (description);
    unit->StartErase();
    // Checks the edge itself: at 1499 ms the erase still runs and the status is 0, and at exactly
    // 1500 ms it is done.
    clock.Advance (milliseconds (1499));
    EXPECT_EQ (Status(), 0u);
    EXPECT_EQ (unit->CurrentState(), State::Erasing);
    clock.Advance (milliseconds (1));
    EXPECT_EQ (Status(), UnitRegisters::eraseDone);
    EXPECT_EQ (unit->CurrentState(), State::Erased);
}

// Bit 17 comes when the finalise time has passed; a power-cycle before that
// finds nothing committed.
TEST_F (UnitFixture, FinaliseTakesItsTime)
{
    const Bytes& image = Image (firmwareA116Rev2);
    // The unit starts one version below the image's 0x02000103, so the last read can tell the new
    // firmware from the old.
    auto description = Unit (0xA116, 2, 0x02000102);
    description.timing.finalise = milliseconds (1000);
    for (const bool cutShort : { false, true })
    {
        SCOPED_TRACE (cutShort ? "power-cycled while finalising" : "left to finish");
        Make (description);
        EraseAndProgram (image);
        clock.Advance (milliseconds (999));
        // The status reads 0 here, so the erase-done bit that EraseAndProgram saw is gone once
        // finalising has started.
        EXPECT_EQ (Status(), 0u);
        EXPECT_EQ (unit->CurrentState(), State::Finalising);
        if (cutShort)
        {
            unit->PowerCycle();
            // The old 0x02000102 can't come back either, because the erase has already removed it.
            EXPECT_EQ (Read (0x000), UnitRegisters::factoryFirmware);
            continue;
        }
        clock.Advance (milliseconds (1));
        EXPECT_EQ (Status(), UnitRegisters::finaliseFinished | UnitRegisters::finaliseSucceeded);
        unit->PowerCycle();
        EXPECT_EQ (Read (0x000), 0x02000103u);
    }
}

TEST_F (UnitFixture, NotReadyForItsTimeAfterEachBlock)
{
    auto description = Unit (0xA116, 2, 0x02000103);
    description.timing.notReadyAfterBlock = milliseconds (5);
    Make (description);
    unit->StartErase();
    unit->BeginProgramming();
    EXPECT_TRUE (unit->ReadyForData());

    const Bytes block (4096, 0x11);
    ASSERT_EQ (unit->WriteBlock (block.data(), block.size()), Result::success);
    EXPECT_FALSE (unit->ReadyForData());
    // The refused block is neither queued nor counted: BytesReceived() below stays at 4096 and not
    // 8192. A sender has to send it again once the unit is ready.
    EXPECT_EQ (unit->WriteBlock (block.data(), block.size()), Result::notReady) << "a block while busy is lost";
    clock.Advance (milliseconds (4));
    EXPECT_FALSE (unit->ReadyForData());
    clock.Advance (milliseconds (1));
    EXPECT_TRUE (unit->ReadyForData());
    EXPECT_EQ (unit->BytesReceived(), 4096u);
}

TEST_F (UnitFixture, BlockSizesAndOrder)
{
    Make (Unit (0xA116, 2, 0x02000103));
    const Bytes tooLong (4097, 0x22);
    const Bytes block (100, 0x33);
    // Calls made in the wrong order give notReady, while a block of the wrong size, as below,
    // gives badArgument.
    EXPECT_EQ (unit->WriteBlock (block.data(), block.size()), Result::notReady) << "not programming yet";
    EXPECT_EQ (unit->BeginProgramming(), Result::notReady) << "not erased yet";

    unit->StartErase();
    unit->BeginProgramming();
    EXPECT_EQ (unit->WriteBlock (tooLong.data(), tooLong.size()), Result::badArgument);
    EXPECT_EQ (unit->WriteBlock (block.data(), 0), Result::badArgument);
    EXPECT_EQ (unit->BytesReceived(), 0u) << "a refused block changes nothing";

    const Bytes first { 1, 2, 3 };
    const Bytes second { 4, 5 };
    // Short blocks are joined with no padding, 3 bytes and then 2 giving 5. The clock needn't move
    // between them because this unit has no busy time after a block.
    unit->WriteBlock (first.data(), first.size());
    unit->WriteBlock (second.data(), second.size());
    EXPECT_EQ (unit->StoreBytes(), (Bytes { 1, 2, 3, 4, 5 }));
}

TEST_F (UnitFixture, AWholeFittingImageFinalisesAndIsHeldExactly)
{
    const Bytes& image = Image (firmwareA116Rev2);
    Make (Unit (0xA116, 2, 0x01000007));
    EraseAndProgram (image);
    EXPECT_EQ (Status(), successStatus);
    EXPECT_EQ (unit->CurrentState(), State::Finalised);
    EXPECT_EQ (unit->BytesReceived(), FirmwareImageFormat::imageSize);
    EXPECT_EQ (unit->StoreBytes(), image);
    EXPECT_EQ (unit->StoreCrc(), Crc32Of (image));
    EXPECT_EQ (Read (0x000), 0x01000007u) << "the new firmware runs only after a power-cycle";
}

// What `ctl list` shows as a unit's CRC tells images apart: every whole image
// has the same CRC over all its bytes, so that one cannot.
TEST_F (UnitFixture, TheImageCrcNamesTheImageHeldAndOnlyAWholeOne)
{
    const Bytes& a108 = Image (firmwareA108Rev01);
    const Bytes& a008 = Image (firmwareA008);
    Make (Unit (0xA008, 1, 0x01000005));
    EXPECT_EQ (unit->ImageCrc(), std::nullopt) << "nothing written";

    // Two blocks of an image. Finalise() still returns success for them, as the helper asserts;
    // that the image is incomplete shows in the status and in the absent CRC.
    EraseAndProgram (Bytes (a108.begin(), a108.begin() + 8192));
    EXPECT_EQ (unit->ImageCrc(), std::nullopt) << "part of an image";

    EraseAndProgram (a108);
    // Both values are kept now because the next EraseAndProgram overwrites the store they were
    // computed from.
    const auto tb3Crc = unit->ImageCrc();
    const uint32_t tb3StoreCrc = unit->StoreCrc();
    EraseAndProgram (a008);
    ASSERT_TRUE (tb3Crc.has_value());
    EXPECT_EQ (*tb3Crc, FirmwareImageFormat::StoredCrc (a108.data(), a108.size()));
    EXPECT_EQ (unit->ImageCrc(), FirmwareImageFormat::StoredCrc (a008.data(), a008.size()));
    EXPECT_NE (unit->ImageCrc(), tb3Crc);
    EXPECT_EQ (unit->StoreCrc(), tb3StoreCrc) << "the CRC over everything is one constant for any whole image";
}

TEST_F (UnitFixture, WhatFinaliseAccepts)
{
    struct Case
    {
        const char* name;
        uint16_t deviceId;
        uint16_t revision;
        const char* image;
        bool succeeds;
    };
    // A unit takes its own image, and an A0xx unit also takes the matching A1xx image, but an A1xx
    // image must cover the unit's revision. So A008 at revision 1 accepts the A108 image for
    // revisions 0-1 and refuses the one for revision 2. Going from A108 back to A008 is refused.
    const Case cases[] = {
        { "own image, any revision", 0xA008, 3, firmwareA008, true },
        { "own image, revision 0", 0xA108, 0, firmwareA108Rev01, true },
        { "own image, revision 2", 0xA108, 2, firmwareA108Rev2, true },
        { "TB3: A008 rev 1 takes A108 rev 0-1", 0xA008, 1, firmwareA108Rev01, true },
        { "TB3: A016 rev 2 takes A116 rev 2", 0xA016, 2, firmwareA116Rev2, true },
        { "TB3 image of the wrong revision", 0xA008, 1, firmwareA108Rev2, false },
        { "TB3 image of another unit", 0xA008, 1, firmwareA116Rev01, false },
        { "no way back from A1xx to A0xx", 0xA108, 1, firmwareA008, false },
        { "revision 3 fits no A1xx image", 0xA108, 3, firmwareA108Rev2, false },
        { "another device", 0xA016, 0, firmwareA008, false },
    };
    for (const auto& c : cases)
    {
        Make (Unit (c.deviceId, c.revision, 0x01000007));
        EraseAndProgram (Image (c.image));
        // The refusal shows only here, as a missing success bit: the call to Finalise() itself
        // returned success for every row.
        EXPECT_EQ (Status(), c.succeeds ? successStatus : UnitRegisters::finaliseFinished) << c.name;
    }
}

TEST_F (UnitFixture, DamagedOrIncompleteImagesSetBit17Alone)
{
    const Bytes& image = Image (firmwareA116Rev2);
    // Four kinds of damage: one flipped bit at an unchanged length, a whole good image followed by
    // 4096 bytes too many, an image short of its last 4096 bytes, and the first 4096 bytes alone.
    Bytes flipped = image;
    flipped[200000] ^= 0x01;
    Bytes twice = image;
    twice.insert (twice.end(), image.begin(), image.begin() + 4096);
    const Bytes missingLastBlock (image.begin(), image.end() - 4096);
    const Bytes headerOnly (image.begin(), image.begin() + 4096);

    for (const Bytes* bytes : std::initializer_list<const Bytes*> { &flipped, &twice, &missingLastBlock, &headerOnly })
    {
        Make (Unit (0xA116, 2, 0x02000103));
        EraseAndProgram (*bytes);
        EXPECT_EQ (Status(), UnitRegisters::finaliseFinished) << bytes->size() << " bytes";
        EXPECT_EQ (unit->CurrentState(), State::FinaliseFailed);
    }

    // Unlike BeginProgramming, Finalise can be called without an erase before it. It returns
    // success and reports the failure through the status.
    Make (Unit (0xA116, 2, 0x02000103));
    EXPECT_EQ (unit->Finalise(), Result::success);
    EXPECT_EQ (Status(), UnitRegisters::finaliseFinished) << "finalise with nothing programmed";
}

// ---- power-cycle --------------------------------------------------------------

TEST_F (UnitFixture, PowerCycleRunsWhatTheStoreHolds)
{
    struct Outcome { uint32_t firmware; uint16_t deviceId; };
    // Each run makes a fresh unit, performs the steps, sets a mode register and power-cycles. It
    // checks that the register and the state are back at their defaults, then returns what came
    // up. The unit stays in the fixture, so a test can go on with it after the last run.
    auto run = [this] (auto steps) {
        Make (Unit (0xA008, 1, 0x01000005));
        steps();
        unit->WriteRegister (UnitRegisters::updateMode[0], 0x80000000);
        unit->PowerCycle();
        EXPECT_EQ (Read (UnitRegisters::updateMode[0]), UnitRegisters::updateModePattern[0]);
        EXPECT_EQ (unit->CurrentState(), State::Idle);
        return Outcome { Read (0x000), *unit->Description().deviceId };
    };
    const Bytes& tb3 = Image (firmwareA108Rev01);

    auto nothing = run ([] {});
    EXPECT_EQ (nothing.firmware, 0x01000005u);

    // An erase with nothing programmed after it leaves no image to run, so the factory firmware
    // comes up, under the device ID the unit already had.
    auto bareErase = run ([this] { unit->StartErase(); });
    EXPECT_EQ (bareErase.firmware, UnitRegisters::factoryFirmware);
    EXPECT_EQ (bareErase.deviceId, 0xA008);

    auto tb3Upgrade = run ([&] { EraseAndProgram (tb3); });
    EXPECT_EQ (tb3Upgrade.firmware, 0x02000103u);
    // The device ID follows the image: a unit that was A008 comes up as A108 after taking that
    // image.
    EXPECT_EQ (tb3Upgrade.deviceId, 0xA108);

    auto partial = run ([&] { EraseAndProgram (Bytes (tb3.begin(), tb3.begin() + 8192)); });
    EXPECT_EQ (partial.firmware, UnitRegisters::factoryFirmware);

    // A failed erase leaves the store as it was, so the old firmware runs again. The fault is set
    // on the live unit here, not in its description.
    auto failedErase = run ([this] {
        unit->Faults().eraseErrorBits = 0x00040000;
        unit->StartErase();
    });
    EXPECT_EQ (failedErase.firmware, 0x01000005u);

    // The store keeps the image: a second power-cycle brings it up again.
    run ([&] { EraseAndProgram (Image (firmwareA008)); });
    unit->PowerCycle();
    EXPECT_EQ (Read (0x000), 0x02000103u);
    EXPECT_EQ (unit->StoreCrc(), Crc32Of (Image (firmwareA008)));
}

TEST_F (UnitFixture, PowerCycleDuringAnEraseBringsUpTheFactoryFirmware)
{
    auto description = Unit (0xA116, 2, 0x02000103);
    description.timing.erase = milliseconds (1000);
    Make (description);
    unit->StartErase();
    // No time has passed since the erase began, yet the old firmware is already lost: starting an
    // erase is enough, finishing it is not needed.
    unit->PowerCycle();
    EXPECT_EQ (Read (0x000), UnitRegisters::factoryFirmware);
}

// ---- faults ------------------------------------------------------------------

TEST_F (UnitFixture, FailingReadsFailOnlyTheirOffsets)
{
    auto description = Unit (0xA116, 2, 0x02000103);
    description.faults.failingReads = { 0x000, 0x700 };
    Make (description);
    uint32_t value = 0;
    // Calls ReadRegister directly because the fixture's Read() expects success. The offset between
    // the two failing ones still reads normally.
    EXPECT_EQ (unit->ReadRegister (0x000, value), Result::ioError);
    EXPECT_EQ (unit->ReadRegister (0x700, value), Result::ioError);
    EXPECT_EQ (Read (0x004), 0x00050006u);
    std::vector<uint64_t> outputs;
    EXPECT_EQ (unit->CallScalar (14, { 0, 0x000 }, 1, outputs), Result::ioError);
    EXPECT_TRUE (outputs.empty());
}

TEST_F (UnitFixture, EraseErrorShowsItsBitsAndNotDone)
{
    // The last value is the four single bits combined, 0x04 + 0x10 + 0x40 + 0x80 = 0xD4 in that
    // byte, so several errors must be able to show at once.
    for (uint32_t bits : { 0x00040000u, 0x00100000u, 0x00400000u, 0x00800000u, 0x00D40000u })
    {
        auto description = Unit (0xA116, 2, 0x02000103);
        description.faults.eraseErrorBits = bits;
        Make (description);
        unit->StartErase();
        EXPECT_EQ (Status(), bits);
        EXPECT_EQ (unit->BeginProgramming(), Result::notReady) << "nothing to program after a failed erase";
    }
}

TEST_F (UnitFixture, FinaliseFaults)
{
    const Bytes& image = Image (firmwareA116Rev2);

    auto never = Unit (0xA116, 2, 0x02000103);
    never.faults.finaliseNeverFinishes = true;
    Make (never);
    EraseAndProgram (image);
    // Finalise() was accepted, but its finished bit never comes, so code that polls for it needs a
    // time limit of its own.
    EXPECT_EQ (Status() & UnitRegisters::finaliseFinished, 0u);
    EXPECT_EQ (unit->CurrentState(), State::Finalising);

    // The image is the one accepted elsewhere for this device and revision, so the failure comes
    // from the fault alone.
    auto fails = Unit (0xA116, 2, 0x02000103);
    fails.faults.finaliseFails = true;
    Make (fails);
    EraseAndProgram (image);
    EXPECT_EQ (Status(), UnitRegisters::finaliseFinished);
    unit->PowerCycle();
    EXPECT_EQ (Read (0x000), UnitRegisters::factoryFirmware) << "nothing was finalised";
}

TEST_F (UnitFixture, NeverReadyAndVanishing)
{
    auto description = Unit (0xA116, 2, 0x02000103);
    description.faults.neverReady = true;
    Make (description);
    unit->StartErase();
    unit->BeginProgramming();
    // A healthy unit is ready at this point, directly after BeginProgramming, so the false answer
    // is the fault's doing.
    EXPECT_FALSE (unit->ReadyForData());

    // Clears neverReady first, because the description is reused and the second unit would
    // otherwise carry both faults.
    description.faults = {};
    description.faults.vanishAfterBlocks = 3;
    Make (description);
    unit->StartErase();
    unit->BeginProgramming();
    const Bytes block (4096, 0x44);
    for (int i = 0; i < 3; ++i)
    {
        // Checked before blocks 0, 1 and 2, so the unit has to survive two writes and disappear
        // with the third. A power-cycle then brings it back.
        EXPECT_FALSE (unit->HasVanished()) << "before block " << i;
        unit->WriteBlock (block.data(), block.size());
    }
    EXPECT_TRUE (unit->HasVanished());
    unit->PowerCycle();
    EXPECT_FALSE (unit->HasVanished());
}
}
