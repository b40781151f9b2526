#include "History/HistoryLog.h"

#include "History/HistoryLines.h"

#include <algorithm>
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
std::string Reason (const std::string& what)
{
    return what + ": " + std::strerror (errno);
}

// Why a history must be left alone; empty when it may be used. The history is
// the user's own regular file with no other name: through a symbolic link or
// a second name its lines would land in another file (and a trim would
// replace the link with a copy), and a FIFO or a device would hold the
// program up or swallow them.
std::string Refusal (const std::string& path, const struct stat& about)
{
    if (S_ISLNK (about.st_mode))
        return "the history " + path + " is a symbolic link";
    if (! S_ISREG (about.st_mode))
        return "the history " + path + " is not a regular file";
    if (about.st_uid != ::geteuid())
        return "the history " + path + " belongs to another user";
    if (about.st_nlink > 1)
        return "the history " + path + " has other names (hard links)";
    return {};
}

bool WriteWhole (int fd, std::string_view text)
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

// The bytes of [from, to); false when they could not all be read.
bool ReadRange (int fd, off_t from, off_t to, std::string& bytes)
{
    bytes.resize (size_t (to - from));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = ::pread (fd, bytes.data() + done, bytes.size() - done, from + off_t (done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t (got);
    }
    return true;
}

bool Lock (int fd, int how)
{
    while (::flock (fd, how) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// A name made, replaced or removed in `folder` survives a power loss once the
// folder itself is synced.
void SyncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}

struct OpenHistory
{
    int fd = -1;
    bool made = false;   // this writer made the file
};

// Opens the history for appending, makes it when there is none, and locks it;
// never through a symbolic link, and only as Refusal allows. The file may
// have been replaced by a trim while this writer waited for the lock: then
// the lock is on a file nobody reads any more, and the writer opens the new
// one.
OpenHistory OpenLocked (const juce::File& file, std::string& error)
{
    const std::string path = file.getFullPathName().toStdString();
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        struct stat named {};
        OpenHistory history;
        if (::lstat (path.c_str(), &named) == 0)
        {
            if (const std::string why = Refusal (path, named); ! why.empty())
            {
                error = why + "; it is left as it is";
                return {};
            }
            history.fd = ::open (path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        else if (errno == ENOENT)
        {
            history.fd = ::open (path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            history.made = history.fd >= 0;
        }
        if (history.fd < 0)
        {
            if (errno == ENOENT || errno == EEXIST)
                continue;   // removed or made by another program meanwhile: look again
            error = errno == ELOOP ? "the history " + path + " is a symbolic link; it is left as it is"
                                   : Reason ("cannot open the history " + path);
            return {};
        }
        if (! Lock (history.fd, LOCK_EX))
        {
            error = Reason ("cannot lock the history " + path);
            ::close (history.fd);
            return {};
        }
        struct stat opened {};
        if (::fstat (history.fd, &opened) == 0 && ::lstat (path.c_str(), &named) == 0 && opened.st_ino == named.st_ino
            && opened.st_dev == named.st_dev)
        {
            if (const std::string why = Refusal (path, opened); ! why.empty())
            {
                error = why + "; it is left as it is";
                ::close (history.fd);
                return {};
            }
            return history;
        }
        ::close (history.fd);
    }
    error = "the history " + path + " keeps being replaced";
    return {};
}

// Readies the end of the history for a run's lines, whatever damage a crash
// left there; what must precede the run's lines goes into `lead`. A tail of
// NUL bytes (a power loss: the size reached the disk, the data did not)
// carries nothing and is cut off. A last line without its newline (a full
// disk, a writer killed mid-line) is ended, so that it stays one damaged line
// and never swallows the run's first entry.
bool MendTail (int fd, off_t& size, std::string& lead, std::string& error)
{
    constexpr off_t chunk = 4096;
    char lastByte = '\n';
    off_t end = size;
    std::string bytes;
    while (end > 0)
    {
        const off_t from = std::max (off_t (0), end - chunk);
        if (! ReadRange (fd, from, end, bytes))
        {
            error = Reason ("cannot read the end of the history");
            return false;
        }
        const size_t last = bytes.find_last_not_of ('\0');
        if (last != std::string::npos)
        {
            end = from + off_t (last) + 1;
            lastByte = bytes[last];
            break;
        }
        end = from;
    }
    if (end < size && ::ftruncate (fd, end) != 0)
    {
        error = Reason ("cannot cut the NUL bytes off the end of the history");
        return false;
    }
    size = end;
    lead = lastByte == '\n' ? "" : "\n";
    return true;
}

// Keeps the newest whole lines that fit in half the bound, the run that was
// just appended (from `runStart`) whatever its size, and of those only what
// reads as entries: written beside the history, synced and renamed over it
// while the lock is held. A failed trim leaves the history as it was.
void Trim (int fd, const juce::File& file, off_t runStart)
{
    struct stat about {};
    if (::fstat (fd, &about) != 0)
        return;
    const off_t size = about.st_size;
    const off_t from = std::max (off_t (0), std::min (runStart, size - off_t (HistoryLog::maxBytes / 2)));
    // From the byte before `from`, which says whether a line starts there.
    std::string bytes;
    if (! ReadRange (fd, std::max (off_t (0), from - 1), size, bytes))
        return;
    std::string_view tail = bytes;
    if (from > 0)   // up to the first newline: the byte before `from`, or the end of a line cut in two
        tail.remove_prefix (std::min (tail.find ('\n'), tail.size() - 1) + 1);

    std::string text;
    text.reserve (tail.size());
    HistoryLines lines (
        false,
        [&text] (std::string_view entry, juce::var&&) {
            text.append (entry);
            text += '\n';
        },
        [] (HistoryLines::DamagedLine) {});
    lines.Add (tail);
    lines.Finish();

    const auto part = file.getSiblingFile ("." + file.getFileName() + ".part");
    const std::string partPath = part.getFullPathName().toStdString();
    ::unlink (partPath.c_str());   // left by a trim that was cut short
    const int partFd = ::open (partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (partFd < 0)
        return;
    const bool written = WriteWhole (partFd, text) && ::fsync (partFd) == 0;
    ::close (partFd);
    if (written && std::rename (partPath.c_str(), file.getFullPathName().toRawUTF8()) == 0)
        SyncFolder (file.getParentDirectory());
    else
        ::unlink (partPath.c_str());
}

// Hands the history to `lines` in pieces, so that it never sits in memory
// whole beside its entries; why it could not be read to the end, if so.
std::string ReadInPieces (int fd, HistoryLines& lines, const std::string& path)
{
    std::string piece (64 * 1024, '\0');
    for (;;)
    {
        const ssize_t got = ::read (fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Reason ("cannot read the history " + path);
        if (got == 0)
            return {};
        lines.Add (std::string_view (piece.data(), size_t (got)));
    }
}

// Appends `text` to the locked history, synced to the disk before the lock
// goes (a unit may be erased next), and trims the history past the bound.
bool AppendLocked (const OpenHistory& history, const juce::File& file, const std::string& text, std::string& error)
{
    struct stat about {};
    if (::fstat (history.fd, &about) != 0)
    {
        error = Reason ("cannot look at the history");
        return false;
    }
    off_t size = about.st_size;
    std::string lead;
    if (! MendTail (history.fd, size, lead, error))
        return false;
    // One write for the run's lines: a reader sees all of them or none.
    if (! WriteWhole (history.fd, lead + text) || ::fsync (history.fd) != 0)
    {
        error = Reason ("cannot write the history " + file.getFullPathName().toStdString());
        // Nothing half written: a full disk leaves the history as it was.
        if (::ftruncate (history.fd, size) != 0)
            error += " (its last line is torn)";
        return false;
    }
    if (history.made)
        SyncFolder (file.getParentDirectory());
    const off_t runStart = size + off_t (lead.size());
    if (runStart + off_t (text.size()) > HistoryLog::maxBytes)
        Trim (history.fd, file, runStart);
    return true;
}
}

juce::File HistoryLog::DefaultFile()
{
#if defined(__APPLE__)
    // JUCE gives ~/Library here on macOS, so "Application Support" has to be added.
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

    const OpenHistory history = OpenLocked (file, error);
    if (history.fd < 0)
        return false;
    const bool written = AppendLocked (history, file, text, error);
    ::close (history.fd);   // lets the lock go
    return written;
}

HistoryLog::Contents HistoryLog::Read() const
{
    Contents contents;
    const std::string path = file.getFullPathName().toStdString();
    struct stat about {};
    if (::lstat (path.c_str(), &about) != 0)
    {
        if (errno != ENOENT)   // a missing file is an empty history
            contents.unreadable = Reason ("cannot read the history " + path);
        if (! contents.unreadable.empty())
            contents.warnings.push_back (contents.unreadable);
        return contents;
    }
    if (const std::string why = Refusal (path, about); ! why.empty())
    {
        contents.unreadable = why + "; it is not read";
        contents.warnings.push_back (contents.unreadable);
        return contents;
    }
    const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno != ENOENT)
        {
            contents.unreadable = errno == ELOOP ? "the history " + path + " is a symbolic link; it is not read"
                                                 : Reason ("cannot read the history " + path);
            contents.warnings.push_back (contents.unreadable);
        }
        return contents;
    }
    std::vector<HistoryLines::DamagedLine> damaged;
    HistoryLines lines (
        true, [&contents] (std::string_view, juce::var&& entry) { contents.entries.push_back (std::move (entry)); },
        [&damaged] (HistoryLines::DamagedLine line) { damaged.push_back (line); });
    std::string why;
    // Shared with other readers, never with a writer: a run's lines come whole.
    if (! Lock (fd, LOCK_SH) || ::fstat (fd, &about) != 0)
        why = Reason ("cannot read the history " + path);
    else if (why = Refusal (path, about); ! why.empty())
        why += "; it is not read";
    else
        why = ReadInPieces (fd, lines, path);
    ::close (fd);
    lines.Finish();
    contents.warnings = HistoryLines::Warnings (damaged);
    if (! why.empty())
    {
        contents.unreadable = why;
        contents.warnings.push_back (why);
    }
    return contents;
}
