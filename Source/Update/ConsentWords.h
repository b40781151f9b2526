#pragma once

// What a run that the user may not expect will do, in words: the question the
// window asks before it (naming each unit, what it runs now and what it will
// run or become) and the plan the command line prints before it starts. The
// standard update needs neither: its summary has said what it will do.

#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/UpdateMode.h"
#include "UnitAccess/UpdateClientLibrary.h"
#include "Update/ScanSummary.h"

#include <optional>
#include <string>
#include <vector>

struct Consent
{
    std::string title;      // "Factory Reset"
    std::string question;   // "Reset VRX-A008-0001 to factory default? Its firmware is erased."
    std::string plan;       // the same as a statement, for a program nobody answers
    std::string confirm;    // the answer that goes ahead: "Reset"
};

// The consent a run in `mode` needs. `units` are the units it would work on
// (in the file and factory-reset modes the one unit), `fileName` the file of
// the file mode. None for the standard update, or when no unit would be
// written.
// `standings`: what is known of the units beyond their versions; a unit
// awaiting its power-cycle is not written again by a TB3 upgrade.
// `package`: what the file of the file mode is, when it is a package (its
// version, signer and notes are said); a plain HEX file's question says what
// is not known of it.
std::optional<Consent> ConsentFor (UpdateMode mode, const std::vector<UnitRecord>& units, const std::string& fileName,
                                   const UnitStandings* standings = nullptr, const FirmwarePackage* package = nullptr);

// A reinstall of the carried firmware on units that hold it already and
// await their power-cycle (`awaiting`, by UID); units that need updating are
// updated by the same run.
Consent ReinstallConsent (const std::vector<std::string>& awaiting);
