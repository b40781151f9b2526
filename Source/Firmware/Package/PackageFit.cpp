/*
 * Judges a package against one unit in a fixed order: device-id, hardware revision, then version,
 * and the first test that fails sets the verdict and its sentence. The id the unit will have after
 * the install is settled first, because the id and revision tests both use it. Nothing here
 * touches the unit or the package.
 */
#include "Firmware/Package/PackageFit.h"

#include "Firmware/FirmwareVersion.h"

#include <algorithm>
#include <cstdio>

namespace
{
std::string DeviceIdText (uint16_t deviceId)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%04X", unsigned (deviceId));
    return text;
}

bool Lists (const PackageManifest& manifest, uint16_t deviceId)
{
    return std::any_of (manifest.fits.begin(), manifest.fits.end(), [&] (const PackageFits& f) { return f.deviceId == deviceId; });
}

bool Fits (const PackageManifest& manifest, uint16_t deviceId, uint16_t revision)
{
    return std::any_of (manifest.fits.begin(), manifest.fits.end(), [&] (const PackageFits& f) { return f.Fits (deviceId, revision); });
}
}

PackageFit JudgePackageFit (const FirmwarePackage& package, const std::string& fileName, const UnitToFit& unit,
                            PackageFitOptions options)
{
    const auto& manifest = package.manifest;
    PackageFit fit;
    fit.becomes = unit.deviceId;
    // An 0xA0xx unit takes the firmware of the 0xA1xx unit it becomes.
    const uint16_t upgraded = uint16_t (unit.deviceId | 0x0100);
    // An entry for the unit's own id wins over the upgrade. An 0xA008 unit becomes 0xA108 only
    // when the package lists 0xA108 and not 0xA008; an 0xA108 unit already has the bit set and
    // keeps its id.
    const bool tb3Kind = (unit.deviceId & 0x0F00) == 0 && ! Lists (manifest, unit.deviceId) && Lists (manifest, upgraded);
    if (tb3Kind)
        fit.becomes = upgraded;

    if (! Lists (manifest, fit.becomes))
    {
        fit.verdict = PackageFit::Verdict::OtherDevice;
        fit.words = fileName + " fits " + manifest.FitsText() + " units; " + unit.uid + " is an "
                  + DeviceIdText (unit.deviceId) + " unit.";
        return fit;
    }
    // The revision is looked up under the id the unit becomes: if 0xA108 is listed for revisions
    // 0-1, an 0xA008 unit of revision 2 is refused here.
    if (! Fits (manifest, fit.becomes, unit.hardwareRevision))
    {
        fit.verdict = PackageFit::Verdict::OtherRevision;
        fit.words = fileName + " fits " + manifest.FitsText() + " units; " + unit.uid + " is an "
                  + DeviceIdText (unit.deviceId) + " unit of hardware revision " + std::to_string (unit.hardwareRevision) + ".";
        return fit;
    }
    // A unit that changes kind runs nothing of the kind it becomes.
    if (unit.firmware && ! tb3Kind)
    {
        const std::string brings = FirmwareVersion::Text (manifest.versionWord);
        // Version words compare as plain numbers, so 0x02000201 is older than 0x02000300. The two
        // options are separate: allowOlder alone does not let an equal version through.
        if (manifest.versionWord < *unit.firmware && ! options.allowOlder)
        {
            fit.verdict = PackageFit::Verdict::Older;
            fit.words = fileName + " brings " + brings + ", older than the " + FirmwareVersion::Text (*unit.firmware)
                      + " " + unit.uid + " runs.";
            return fit;
        }
        if (manifest.versionWord == *unit.firmware && ! options.reinstall)
        {
            fit.verdict = PackageFit::Verdict::UpToDate;
            fit.words = unit.uid + " already runs " + brings + ".";
            return fit;
        }
    }
    // The verdict still has its default, Fits, and the words are empty.
    return fit;
}
