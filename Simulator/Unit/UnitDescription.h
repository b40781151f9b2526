#pragma once

#include "Unit/SimClock.h"
#include "Unit/UnitRegisters.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

// Faults a unit can be told to show, set from the unit file or by `ctl`.
struct UnitFaults
{
    std::set<uint32_t> failingReads;              // register offsets whose reads fail
    uint32_t eraseErrorBits = 0;                  // non-zero: the erase ends with these status bits (of 18, 20, 22, 23)
    bool neverReady = false;                      // selector 29 always answers 0
    bool finaliseNeverFinishes = false;           // bit 17 never comes
    bool finaliseFails = false;                   // bit 17 alone, whatever was received
    std::optional<uint32_t> vanishAfterBlocks;    // the unit goes away after this many blocks
    bool noDeviceUid = false;                     // the service has no "device UID"
    bool noDeviceId = false;                      // the parent has no "device-id"
    uint32_t replyDelayMs = 0;                    // every reply about the unit comes this late
    uint32_t refuseOpen = 0;                      // non-zero: every open answers this code
    uint32_t goneAnswer = 0;                      // non-zero: calls on a connection to the unit gone answer this, not noDevice

    bool Any() const
    {
        return ! failingReads.empty() || eraseErrorBits != 0 || neverReady || finaliseNeverFinishes || finaliseFails
            || vanishAfterBlocks.has_value() || noDeviceUid || noDeviceId || replyDelayMs != 0 || refuseOpen != 0
            || goneAnswer != 0;
    }
};

struct UnitTiming
{
    SimClock::Duration erase = std::chrono::milliseconds (1500);
    SimClock::Duration notReadyAfterBlock = std::chrono::milliseconds (2);
    SimClock::Duration finalise = std::chrono::milliseconds (1000);   // from finalise to bit 17
};

// Who a unit is and what it runs. A power-cycle may change the firmware and the
// device-id (a TB3 upgrade turns an 0xA0xx unit into the matching 0xA1xx one).
struct UnitDescription
{
    std::string key;                       // names the unit in `ctl` commands
    std::optional<std::string> deviceUid;
    std::optional<uint16_t> deviceId;
    uint16_t hardwareRevision = 0;
    uint8_t hardwareSubRevision = 0;       // 0-15
    uint32_t firmwareVersion = UnitRegisters::factoryFirmware;
    uint32_t secondaryVersion = 0;
    UnitTiming timing;
    UnitFaults faults;
};
