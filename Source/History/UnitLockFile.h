#pragma once

// The advisory lock that keeps two programs of one user from updating one
// unit at once: an exclusive flock on a file per unit in the journal's
// folder ("VRX-A008-0001.unit-lock"), taken without waiting. It is the
// lock's open file that holds it, so it goes with the program however the
// program ends; the files themselves stay (removing one would let a third
// program lock a new file while the second still holds the old one).
//
// A UID may hold any byte: every byte but letters, digits and '-' is written
// as '_' and two hex digits ('_' itself too), so that no UID names a path
// outside the folder, a hidden file or another UID's lock.

#include "Update/UpdateJournal.h"

#include <memory>
#include <string>

namespace UnitLockFile
{
// "VRX-A008-0001.unit-lock", "VRX_2FA.unit-lock" for "VRX/A".
std::string NameFor (const std::string& uid);

enum class Taken
{
    Here,        // the lock is this program's until the claim goes
    Elsewhere,   // another program holds it
    Unlockable   // no lock could be made (no folder, a refused file): nothing keeps other programs out
};

// Takes the lock of `uid` in `folder`, making the folder when it is missing.
// The lock file must be the user's own regular file; a symbolic link is
// never followed. `claim` holds it for Here, and is null otherwise.
Taken Take (const std::string& folder, const std::string& uid, std::unique_ptr<UnitClaim>& claim);
}
