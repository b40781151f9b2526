#pragma once

// The last check before a unit is erased. A plan is made from a scan, and
// another program of this user (a second window, a command line, a nightly
// job) may update, reset or rewrite a unit between the plan and the erase.
// So right before the erase the unit is claimed against the other programs
// (UpdateJournal::Claim), opened, and read again (its UID, device-id,
// firmware version and its status register's word on its next
// power-cycle), and the journal's latest word on it is read from the disk.
// A unit that another program holds, that awaits its power-cycle from an
// update the plan did not know of, that runs another version than the plan
// saw, whose identity changed, or whose UID another attached unit shares, is
// not erased: it ends with an outcome that says why, and the run goes on.
//
// The run (UpdateEngine), the window through it and the dry run all judge a
// unit here, in two steps: Claim before the unit is opened, Judge once it is
// connected. The words of every verdict are here too.

#include "UnitAccess/UnitConnection.h"
#include "Update/RunPlan.h"
#include "Update/UpdateJournal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PreEraseCheck
{
enum class Verdict
{
    Go,                 // nothing the plan did not know of: the unit may be erased
    TakenElsewhere,     // another program holds its claim: it is being updated there
    UpdatedMeanwhile,   // another program updated (reset, gave a file to) it: it awaits its power-cycle
    ChangedMeanwhile,   // it runs another version than the plan saw
    OtherIdentity,      // its UID or device-id is not what the plan saw
    SharedUid,          // another attached unit answers to its UID: their updates cannot be told apart
    Unread              // it could not be read again
};

// What the run planned from: the unit as listed when the run started.
struct Planned
{
    std::string uid;
    uint16_t deviceId = 0;            // 0: not read then
    uint32_t version = 0;             // 0: not read then
    bool knownAwaiting = false;       // the plan knew it awaited its power-cycle
};

struct Result
{
    Verdict verdict = Verdict::Go;
    UnitOutcome outcome = UnitOutcome::Pending;   // the unit's outcome when it is not erased
    LeftReason reason = LeftReason::None;         // why, typed
    std::string detail;                           // why, as the run's `error` and the status line say it
    UnitRecord seen;                              // the unit as read again (its service 0)
    JournalStanding journal;                      // the journal's latest word on it
    // It awaits its power-cycle (from the plan's knowledge or read now); a
    // reinstall erases it all the same.
    bool awaiting = false;
};

// Step one, before the unit is opened: its claim, which the caller holds
// until the unit's outcome is recorded. TakenElsewhere while another program
// holds it; without a journal nothing is claimed and the check goes on.
Result Claim (UpdateJournal* journal, const std::string& uid, std::unique_ptr<UnitClaim>& claim);

// Step two, with the unit connected: reads it and the journal again and
// decides. `listed` is the client's current unit list (for a UID two units
// answer to). With `reinstall` (the unit was asked for by name), a unit that
// awaits its power-cycle from another program's update is erased all the
// same; one the plan knew awaited is the caller's to decide.
Result Judge (Halvo_VRX_UpdateClientLibrary& client, UpdateJournal* journal, const std::vector<UnitRecord>& listed,
              const Planned& planned, bool reinstall);
// The same through a connection of the unit's own (a run side by side).
Result Judge (UnitConnection& unit, UpdateJournal* journal, const std::vector<UnitRecord>& listed,
              const Planned& planned, bool reinstall);

// The units of `listed` that answer to `uid`.
int UnitsAnsweringTo (const std::vector<UnitRecord>& listed, const std::string& uid);

// "Two units answer to VRX-DUP: VRX Updater cannot tell their updates apart."
std::string SharedUidSentence (const std::string& uid, int units);

// The details of the verdicts whose words other code reads.
inline constexpr const char* takenElsewhere = "is being updated by another program";
inline constexpr const char* sharesUid = "answers to the same UID as another attached unit";
}
