#pragma once

// The journal of updates as the engine uses it: a record written before a
// unit is erased and when its outcome is settled, so that every update
// started is remembered however the program ends, and what it says of each
// unit now (an update awaiting its power-cycle, one that was interrupted).
// The history of updates implements it; without one the engine remembers
// nothing past the session.

#include "Update/RunPlan.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// What the journal says of one unit now: the last update started on it.
struct JournalStanding
{
    // The unit's standing as the journal knows it, in the words the engine
    // judges units in: Normal (nothing pending: never updated, checked after
    // its power-cycle, failed or left), AwaitingPowerCycle (updated or reset,
    // not yet seen running what it was given) or Interrupted (started and
    // never ended: a quit, a kill, a crash, a power loss). WithoutFirmware is
    // this session's alone: the journal never says it.
    using Kind = UnitStanding::Kind;
    Kind kind = Kind::Normal;
    bool reset = false;                          // the update was a factory reset
    bool file = false;                           // the update installed a file (`installed` is its name)
    uint32_t expectedVersion = 0;                // what it runs after the power-cycle; 0 when unknown (a file, a reset)
    std::string installed;                       // "2.0.1 (build 3)", the file's name, "factory default"
    std::chrono::system_clock::time_point time;  // when the update started
};

// What a unit is about to be given.
struct ImageToInstall
{
    std::string name;              // "2.0.1 (build 3)", the file's name, "factory default"
    uint32_t versionWord = 0;      // the embedded image's or the package's version; 0 for a HEX file or a reset
    std::string filePath;          // the file's full path in the file mode, else empty
    // For a package: the SHA-256 of its image and the id of the key that signed it.
    std::string imageSha256;
    std::string keyId;
};

// Held by the program that updates a unit, from the last check before its
// erase until its outcome is recorded: no other program of this user on
// this machine can claim the unit meanwhile. Letting it go frees the unit.
class UnitClaim
{
public:
    virtual ~UnitClaim() = default;
};

class UpdateJournal
{
public:
    virtual ~UpdateJournal() = default;

    // Right before `unit` is erased: it is recorded as started, on the disk,
    // before the call returns.
    virtual void Started (const RunPlan& plan, const PlannedUnit& unit, const ImageToInstall& image) = 0;
    // When the outcome of `unit` is settled, whatever it is.
    virtual void Settled (const RunPlan& plan, const PlannedUnit& unit) = 0;
    // A unit that awaited its power-cycle is seen running again: `took` when
    // it runs what it was given.
    virtual void Checked (const std::string& uid, bool took, uint32_t versionSeen) = 0;

    // What the journal says of `uid` as last read (and written since).
    virtual JournalStanding StandingOf (const std::string& uid) const = 0;

    // The journal's latest word on `uid`, read again from the disk now: what
    // any program of this user on this machine has recorded up to this moment.
    virtual JournalStanding LatestStandingOf (const std::string& uid) = 0;

    // Reads the journal again when it changed on the disk since it was last
    // read (a cheap look otherwise). True when what it says of a unit changed:
    // another program recorded an update, a reset or a check.
    virtual bool RereadIfChanged() = 0;

    // Claims `uid` for an update against the other programs of this user;
    // null while another program holds it.
    virtual std::unique_ptr<UnitClaim> Claim (const std::string& uid) = 0;
};
