#include "History/HistoryLog.h"

#include "Firmware/FirmwareVersion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Reason (const char* what)
{
    return std::string (what) + ": " + std::strerror (errno);
}

bool WriteWhole (int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t wrote = ::write (fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t (wrote);
    }
    return true;
}

// Opens the history for appending and locks it. The file may have been
// replaced by a trim while this writer waited for the lock: then the lock is
// on a file nobody reads any more, and the writer opens the new one.
int OpenLocked (const juce::File& file, std::string& error)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            error = Reason ("cannot open the history");
            return -1;
        }
        while (::flock (fd, LOCK_EX) != 0)
        {
            if (errno != EINTR)
            {
                error = Reason ("cannot lock the history");
                ::close (fd);
                return -1;
            }
        }
        struct stat opened {}, named {};
        if (::fstat (fd, &opened) == 0 && ::stat (file.getFullPathName().toRawUTF8(), &named) == 0
            && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            return fd;
        ::close (fd);
    }
    error = "the history keeps being replaced";
    return -1;
}

// Keeps the newest lines that fit in half the bound: written beside the
// history and renamed over it, while the lock is held.
void Trim (const juce::File& file)
{
    juce::StringArray lines;
    file.readLines (lines);
    lines.removeEmptyStrings();
    int64_t kept = 0;
    int first = lines.size();
    while (first > 0 && kept + lines[first - 1].getNumBytesAsUTF8() + 1 <= HistoryLog::maxBytes / 2)
        kept += int64_t (lines[--first].getNumBytesAsUTF8()) + 1;

    const auto part = file.getSiblingFile ("." + file.getFileName() + ".part");
    std::string text;
    for (int i = first; i < lines.size(); ++i)
        text += lines[i].toStdString() + "\n";
    const int fd = ::open (part.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = WriteWhole (fd, text) && ::fsync (fd) == 0;
    ::close (fd);
    if (! written || std::rename (part.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        part.deleteFile();
}
}

juce::File HistoryLog::DefaultFile()
{
#if defined(__APPLE__)
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Application Support/VRX Updater");
#else
    const char* state = std::getenv ("XDG_STATE_HOME");
    // Only an absolute path counts, as the base directory rules say.
    const auto base = state != nullptr && state[0] == '/'
                        ? juce::File (state)
                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    const auto folder = base.getChildFile ("VRX Updater");
#endif
    return folder.getChildFile ("history.jsonl");
}

HistoryLog::HistoryLog (juce::File historyFile) : file (std::move (historyFile))
{
}

bool HistoryLog::Append (const std::vector<juce::var>& entries, std::string& error) const
{
    if (entries.empty())
        return true;
    const auto folder = file.getParentDirectory();
    // Another program may be making the same folders at this moment: a level
    // it made first is no failure of ours (create_directories takes an
    // existing level as made, which JUCE's createDirectory does not).
    std::error_code ignored;
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), ignored);
    if (! folder.isDirectory())
    {
        error = "cannot make the folder " + folder.getFullPathName().toStdString();
        return false;
    }

    std::string text;
    for (const juce::var& entry : entries)
        text += juce::JSON::toString (entry, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::none))
                    .toStdString()
              + "\n";

    const int fd = OpenLocked (file, error);
    if (fd < 0)
        return false;
    // One write for the run's lines: a reader sees all of them or none.
    const bool written = WriteWhole (fd, text);
    if (! written)
        error = Reason ("cannot write the history");
    struct stat after {};
    if (written && ::fstat (fd, &after) == 0 && after.st_size > maxBytes)
        Trim (file);
    ::close (fd);   // lets the lock go
    return written;
}

HistoryLog::Contents HistoryLog::Read() const
{
    Contents contents;
    juce::StringArray lines;
    if (! file.existsAsFile())
        return contents;
    file.readLines (lines);
    for (int i = 0; i < lines.size(); ++i)
    {
        if (lines[i].trim().isEmpty())
            continue;
        juce::var entry;
        if (juce::JSON::parse (lines[i], entry).wasOk() && entry.isObject())
            contents.entries.push_back (entry);
        else
            contents.warnings.push_back ("history line " + std::to_string (i + 1) + " is damaged; skipped");
    }
    return contents;
}

std::vector<juce::var> HistoryEntriesOf (const RunPlan& plan, const std::string& source)
{
    const UpdateMode mode = plan.mode;
    const char* const modeNames[] = { "file", "standard", "tb3-upgrade", "factory-reset" };
    const auto time = juce::Time::getCurrentTime().toISO8601 (true);
    std::vector<juce::var> entries;
    for (const PlannedUnit& unit : plan.Units())
    {
        if (unit.outcome == UnitOutcome::Pending)
            continue;
        auto* entry = new juce::DynamicObject();
        char word[16];
        entry->setProperty ("time", time);
        entry->setProperty ("source", juce::String (source));
        entry->setProperty ("mode", modeNames[int (mode) & 3]);
        entry->setProperty ("uid", juce::String (unit.uid));
        std::snprintf (word, sizeof word, "0x%04X", unsigned (unit.deviceId));
        entry->setProperty ("deviceId", juce::String (word));
        entry->setProperty ("versionBefore", juce::String (FirmwareVersion::Text (unit.versionBefore)));
        std::snprintf (word, sizeof word, "0x%08X", unsigned (unit.versionBefore));
        entry->setProperty ("versionBeforeWord", juce::String (word));
        juce::var image;
        if (unit.outcome == UnitOutcome::Updated)
            image = mode == UpdateMode::File ? juce::String (plan.fileName) : juce::String (FirmwareVersion::carriedText);
        else if (unit.outcome == UnitOutcome::Reset)
            image = "factory default";
        entry->setProperty ("imageInstalled", image);
        entry->setProperty ("outcome", OutcomeName (unit.outcome));
        entry->setProperty ("error", juce::String (unit.detail));
        entry->setProperty ("seconds", std::chrono::duration<double> (unit.took).count());
        entries.emplace_back (entry);
    }
    return entries;
}
