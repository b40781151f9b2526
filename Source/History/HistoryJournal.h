#pragma once

// The journal of updates kept in the history file: what the engine records
// (a unit's update started, settled, checked after its power-cycle) goes to
// the disk at once, one line each, and what it asks of a unit comes from the
// journal as read at the start and written since. The journal is read on a
// thread of its own from the moment it is made, beside the first scan (which
// waits for the units, not the processor); the first question waits for it.

#include "History/HistoryLog.h"
#include "Update/UpdateJournal.h"

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class HistoryJournal final : public UpdateJournal
{
public:
    // Told why a line could not be written (the history refused or the disk
    // full): the update goes on, and the user should know it is not recorded.
    using Trouble = std::function<void (const std::string& why)>;

    // Starts reading the journal in `log`; `source` is "window" or "command line".
    HistoryJournal (HistoryLog log, std::string source, Trouble trouble);
    ~HistoryJournal() override;

    void Started (const RunPlan& plan, const PlannedUnit& unit, const ImageToInstall& image) override;
    void Settled (const RunPlan& plan, const PlannedUnit& unit) override;
    void Checked (const std::string& uid, bool took, uint32_t versionSeen) override;
    JournalStanding StandingOf (const std::string& uid) const override;
    JournalStanding LatestStandingOf (const std::string& uid) override;
    bool RereadIfChanged() override;
    // The lock file of the unit beside the history (UnitLockFile). When no
    // lock can be made there the claim holds nothing and the update goes
    // on, as it goes on when the history cannot be written.
    std::unique_ptr<UnitClaim> Claim (const std::string& uid) override;

    // Why the journal could not be read, and the damaged lines it skipped.
    const std::vector<std::string>& ReadWarnings() const;

private:
    struct Read
    {
        std::map<std::string, JournalStanding> standing;
        std::vector<std::string> warnings;
    };
    // Waits for the reading, once.
    void Loaded() const;
    void Write (const juce::var& line, const std::string& uid);
    // What identifies the file's contents on the disk: a line appended grows
    // it, a trim replaces it.
    struct Stamp
    {
        bool exists = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0;
        bool operator== (const Stamp& other) const noexcept
        {
            return exists == other.exists && device == other.device && inode == other.inode && size == other.size
                   && modifiedNs == other.modifiedNs;
        }
    };
    Stamp StampNow() const;
    // Reads the whole journal again; false (nothing changed) when it cannot be read.
    bool Reread();

    const HistoryLog log;
    const std::string source;
    const Trouble trouble;
    mutable std::future<Read> reading;
    mutable std::map<std::string, JournalStanding> standing;
    mutable std::vector<std::string> warnings;
    mutable Stamp lastRead;
    // Units whose lines could not be written: what this program knows of
    // them is not on the disk, so a reread keeps it.
    std::set<std::string> unwritten;
};
