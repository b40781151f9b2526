#pragma once

// Whether a checked package may be installed on a unit: the unit's device-id
// and hardware revision are listed (or, for an 0xA0xx unit, those of the
// 0xA1xx unit it becomes, a TB3 upgrade by package), and the package is not
// older than what the unit runs unless that is asked for. A unit that runs
// the package's version already is up to date unless a reinstall is asked.

#include "Firmware/Package/FirmwarePackage.h"

#include <cstdint>
#include <optional>
#include <string>

struct UnitToFit
{
    std::string uid;
    uint16_t deviceId = 0;
    uint16_t hardwareRevision = 0;
    // What the unit runs; nullopt when it has no firmware to compare with
    // (erased or half written by a failed update).
    std::optional<uint32_t> firmware;
};

struct PackageFitOptions
{
    bool allowOlder = false;
    bool reinstall = false;
};

struct PackageFit
{
    enum class Verdict
    {
        Fits,
        OtherDevice,
        OtherRevision,
        Older,
        UpToDate
    };
    Verdict verdict = Verdict::Fits;
    // The device-id the unit has after the install: its own, or the 0xA1xx one.
    uint16_t becomes = 0;
    // Why not, a sentence naming the file and the unit; empty when it fits.
    std::string words;

    bool Installs() const { return verdict == Verdict::Fits; }
};

PackageFit JudgePackageFit (const FirmwarePackage& package, const std::string& fileName, const UnitToFit& unit,
                            PackageFitOptions options);
