/*
 * Words the question and the matching plan statement for runs that need the user's agreement. The
 * mode picks a branch: the standard update returns nothing, factory reset and file install look
 * only at the first unit, and the TB3 upgrade judges each unit and names those it would write. A
 * branch with nothing to write also returns nothing, so a caller cannot tell "no question needed"
 * from "no work" by the result alone. Question and plan are built from the same fragments, which
 * keeps the two saying the same thing.
 */
#include "Update/ConsentWords.h"

#include "Update/ListWords.h"
#include "Firmware/FirmwareVersion.h"
#include "Firmware/Package/PackageFit.h"
#include "Update/ScanSummary.h"

#include <cstdio>

namespace
{
std::string DeviceIdText (uint16_t deviceId)
{
    // "0x", four hex digits and the terminating null take seven bytes, and a 16-bit value never
    // needs more than four digits, so eight bytes hold every device-id.
    char text[8];
    std::snprintf (text, sizeof text, "0x%04X", unsigned (deviceId));
    return text;
}

// "VRX-A008-0001 (now 1.0.0 (build 7))"; the UID alone for a unit whose
// firmware was never read (in use, not answering): no made-up version.
std::string UnitNow (const UnitRecord& unit)
{
    if (unit.status != ClientStatus::Ok)
        return unit.uid;
    return std::string (unit.uid) + " (now " + FirmwareVersion::Text (unit.firmwareVersion) + ")";
}

// One name comes back as it is, two are joined with "and", and an empty list gives an empty
// string.
std::string Enumerate (const std::vector<std::string>& parts)
{
    return ListedWithAnd (parts);
}
}

std::optional<Consent> ConsentFor (UpdateMode mode, const std::vector<UnitRecord>& units, const std::string& fileName,
                                   const UnitStandings* standings, const FirmwarePackage* package)
{
    switch (mode)
    {
        case UpdateMode::Standard:
            return std::nullopt;

        case UpdateMode::FactoryReset:
        {
            // This must come before front(), which is undefined on an empty vector.
            if (units.empty())
                return std::nullopt;
            const std::string uid = units.front().uid;
            return Consent { "Factory Reset", "Reset " + uid + " to factory default? Its firmware is erased.",
                             "Resetting " + uid + " to factory default: its firmware is erased.", "Reset" };
        }

        case UpdateMode::File:
        {
            if (units.empty())
                return std::nullopt;
            const UnitRecord& unit = units.front();
            // For a unit whose status is not Ok this is the bare UID, so the sentences below must
            // read well with and without the "(now ...)" part.
            const std::string now = UnitNow (unit);
            // Without a package nothing is known about the file's fit, so the text names the
            // unit's UID and device-id for the user to compare, and says what is left if the file
            // is wrong.
            if (package == nullptr)
            {
                const std::string unknown = fileName + " does not say which units it fits: if it is not made for "
                                          + std::string (unit.uid) + " (" + DeviceIdText (unit.deviceId)
                                          + "), the unit is left with its factory firmware.";
                return Consent { "Install from a file",
                                 "Install " + fileName + " on " + now + "? Its firmware is erased first. " + unknown,
                                 "Installing " + fileName + " on " + now + ": its firmware is erased first. " + unknown,
                                 "Install" };
            }
            const PackageFit fit = JudgePackageFit (*package, fileName, { unit.uid, unit.deviceId, unit.hardwareRevision, std::nullopt },
                                                    { true, true });
            // A package that does not fit the unit is refused, not asked about.
            if (! fit.Installs())
                return std::nullopt;
            // Said only when the install changes the device-id: a unit at 0xA008 with a fit of
            // 0xA108 gives " It becomes an 0xA108 unit.", an unchanged one gives nothing. The
            // leading space is part of the text because it is appended straight after the signer's
            // full stop.
            const std::string becomes = fit.becomes != unit.deviceId ? " It becomes an " + DeviceIdText (fit.becomes) + " unit." : "";
            const std::string what = "VRX firmware " + FirmwareVersion::Text (package->manifest.versionWord) + " from " + fileName
                                   + " on " + now;
            const std::string signer = " Signed by key " + package->keyId + "." + becomes + " Its firmware is erased first.";
            // The notes go into the question only, after a blank line; the plan leaves them out.
            // Empty notes add no blank line either.
            const std::string notes = FirstLinesOf (package->manifest.notes, 3);
            return Consent { "Install from a package", "Install " + what + "?" + signer + (notes.empty() ? "" : "\n\n" + notes),
                             "Installing " + what + "." + signer, "Install" };
        }

        case UpdateMode::Tb3Upgrade:
        {
            // An 0xA0xx unit becomes an 0xA1xx unit; an 0xA1xx unit below the
            // carried version gets it again.
            std::vector<std::string> parts;
            for (const UnitRecord& unit : units)
            {
                // Normal stands when no standings were passed or when the map has no entry for
                // this UID; the unit is then judged on its record and the mode alone.
                UnitStanding::Kind kind = UnitStanding::Kind::Normal;
                if (standings != nullptr)
                    if (const auto found = standings->find (unit.uid); found != standings->end())
                        kind = found->second.kind;
                const UnitNeed need = JudgeUnit (unit, mode, kind);
                // An interrupted unit is written again just like one that needs the update; a unit
                // with any other need is left out of the question and of the count.
                if (need != UnitNeed::Update && need != UnitNeed::Interrupted)
                    continue;
                // The third hex digit from the right tells the two families apart. 0xA008 & 0x0F00
                // is 0, so the unit is announced as 0xA008 | 0x0100 = 0xA108; 0xA108 & 0x0F00 is
                // 0x0100, so it keeps its id and gets no "to an" part.
                const bool becomesAnother = (unit.deviceId & 0x0F00) == 0;
                parts.push_back (UnitNow (unit)
                                 + (becomesAnother ? " to an " + DeviceIdText (uint16_t (unit.deviceId | 0x0100)) + " unit" : ""));
            }
            if (parts.empty())
                return std::nullopt;
            // Past two units one sentence no longer reads: a list, a unit a line.
            if (parts.size() > 2)
            {
                // Each entry begins with its own line break, so the list can follow the "?" of the
                // question or the ":" of the plan directly.
                std::string list;
                for (const std::string& part : parts)
                    list += "\n- " + part;
                const std::string what = std::to_string (parts.size()) + " units with firmware " + FirmwareVersion::carriedText;
                return Consent { "TB3 Upgrade", "Upgrade " + what + "?" + list, "Upgrading " + what + ":" + list, "Upgrade" };
            }
            // Only one or two units get here, so the joined names still fit in one sentence.
            const std::string what = Enumerate (parts) + " with firmware " + FirmwareVersion::carriedText;
            return Consent { "TB3 Upgrade", "Upgrade " + what + "?", "Upgrading " + what + ".", "Upgrade" };
        }
    }
    // Each case above returns, so only a mode value that none of them names ends here, and it asks
    // nothing.
    return std::nullopt;
}

// Expects at least one UID: nothing here handles an empty list, which would leave the sentence
// without a unit.
Consent ReinstallConsent (const std::vector<std::string>& awaiting)
{
    const std::string units = Enumerate (awaiting);
    // Switches the whole explanation between "It holds it already and awaits its power-cycle" and
    // "They hold it already and await their power-cycle".
    const bool one = awaiting.size() == 1;
    const std::string what = std::string (FirmwareVersion::carriedText) + " again on " + units;
    const std::string why = std::string (one ? "It holds" : "They hold") + " it already and " + (one ? "awaits its" : "await their")
                          + " power-cycle; " + (one ? "its" : "their") + " firmware is erased first.";
    return Consent { "Reinstall", "Install " + what + "? " + why, "Installing " + what + ". " + why, "Reinstall" };
}
