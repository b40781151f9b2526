/*
 * Gathers a support report and delivers it to a stream or a file. Fill takes the summary and units
 * from another document and adds what the helpers read at that moment: program, system, journal,
 * settings and environment. Deliver has to come after it, because it rewrites the home folder in
 * the fields that are present and then prints; a field set later would keep the full path. The
 * exit status passes through unchanged unless the file cannot be written.
 */
#include "CommandLine/SupportReport.h"

#include "Application/ApplicationInfo.h"
#include "CommandLine/ExitStatus.h"
#include "Firmware/FirmwareVersion.h"
#include "History/HistoryLog.h"
#include "History/UpdateRecords.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{
juce::var TextOrNull (const char* text)
{
    // Null and empty differ here: a variable set to nothing gives an empty string, an unset one
    // gives null.
    return text != nullptr ? juce::var (juce::String::fromUTF8 (text)) : juce::var();
}

juce::DynamicObject::Ptr Object()
{
    return new juce::DynamicObject();
}

juce::var Program()
{
    auto program = Object();
    program->setProperty ("name", ApplicationInfo::name);
    program->setProperty ("version", ApplicationInfo::version);
    program->setProperty ("firmware", FirmwareVersion::carriedText);
    char word[16];
    std::snprintf (word, sizeof word, "0x%08X", unsigned (FirmwareVersion::carried));
    program->setProperty ("firmwareWord", juce::String (word));
    // The var takes its own reference to the object before the local pointer goes.
    return program.get();
}

juce::var System()
{
    auto system = Object();
    system->setProperty ("name", juce::SystemStats::getOperatingSystemName());
    utsname names {};
    const bool named = ::uname (&names) == 0;
    system->setProperty ("version", named ? TextOrNull (names.release) : juce::var());
    system->setProperty ("machine", named ? TextOrNull (names.machine) : juce::var());
    return system.get();
}

juce::var UnitService (const std::string& problem)
{
    auto service = Object();
    service->setProperty ("state", problem.empty() ? "answering" : "not reachable");
    service->setProperty ("problem", problem.empty() ? juce::var() : juce::var (juce::String (problem)));
    return service.get();
}

// The journal's records as `history --json` gives them, with its warnings.
juce::var History()
{
    const HistoryLog history (HistoryLog::DefaultFile());
    const auto contents = history.Read();
    juce::Array<juce::var> entries, warnings;
    // Newest first, as `history --json` and the window list them.
    const auto records = FoldJournal (contents.entries).records;
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        entries.add (*record);
    for (const std::string& warning : contents.warnings)
        warnings.add (juce::String (warning));
    auto part = Object();
    part->setProperty ("file", history.File().getFullPathName());
    part->setProperty ("entries", entries);
    part->setProperty ("warnings", warnings);
    return part.get();
}

// The settings file as the window reads it: only the pace changes what the
// program does (the window's place and size do not), and only in a file of
// this version's format.
bool SettingsAskOneBlockPerTick (const juce::File& file)
{
    constexpr juce::int64 largestRead = 64 * 1024;   // as the window: a larger file counts as unreadable
    // A missing file, like one above 65536 bytes, means the setting is off; one of exactly that
    // size is read.
    if (! file.existsAsFile() || file.getSize() > largestRead)
        return false;
    const auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return false;
    // Both start at 0 and are tested after the loop, so the VALUE elements may come in any order,
    // and a file with no oneBlockPerTick answers false.
    int version = 0, oneBlockPerTick = 0;
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = value->getStringAttribute ("name");
        const int number = std::atoi (value->getStringAttribute ("val").toRawUTF8());
        if (name == "version")
            version = number;
        else if (name == "oneBlockPerTick")
            oneBlockPerTick = number;
    }
    return version == ApplicationInfo::versionNumber && oneBlockPerTick != 0;
}

juce::var Settings()
{
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("VRXStatus")
                          .getChildFile (juce::String (ApplicationInfo::name) + ".settings");
    auto settings = Object();
    settings->setProperty ("file", file.getFullPathName());
    settings->setProperty ("oneBlockPerTick", SettingsAskOneBlockPerTick (file));
    // The variables the program reads (see --help); null when unset.
    auto environment = Object();
    for (const char* name : { "VRX_UNIT_SOCKET", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "DBUS_SYSTEM_BUS_ADDRESS",
                              "VRX_UPDATER_PANEL_REPORT", "VRX_UPDATER_DEBUG" })
        environment->setProperty (name, TextOrNull (std::getenv (name)));
    settings->setProperty ("environment", environment.get());
    return settings.get();
}

// Keeps a home of /home/al from matching the start of /home/alice: the character after the match
// must be a slash, or the text must end there. The length is tested first, so text[end] is not
// read past the end.
bool EndsAFolder (const juce::String& text, int end)
{
    return end == text.length() || text[end] == '/';
}

// Copies the text piece by piece, with from marking what has already been dealt with. With home
// /home/al, "/home/al/x /home/alice" first gives "~" and from 8; the match at 11 runs on into
// "alice", so it is copied as it is, and the result is "~/x /home/alice".
juce::String TextWithHomeAsTilde (const juce::String& text, const juce::String& home)
{
    juce::String result;
    int from = 0;
    for (int found = text.indexOf (home); found >= 0; found = text.indexOf (from, home))
    {
        const int end = found + home.length();
        if (EndsAFolder (text, end))
        {
            result << text.substring (from, found) << "~";
            from = end;
        }
        else
        {
            result << text.substring (from, end);
            from = end;
        }
    }
    return result + text.substring (from);
}
}

namespace SupportReport
{
juce::String DefaultFileName (juce::Time made)
{
    return juce::String (ApplicationInfo::name) + " report " + made.formatted ("%Y-%m-%d") + ".json";
}

void Fill (JsonReport& report, const JsonReport& listed, const std::string& serviceProblem)
{
    report.Set ("made", juce::String (JournalTimeText (std::chrono::system_clock::now())));
    report.Set ("program", Program());
    report.Set ("system", System());
    report.Set ("unitService", UnitService (serviceProblem));
    // These two come from the other document, so listed must have them filled before this call.
    report.Set ("summary", listed.Get ("summary"));
    report.Set ("units", listed.Get ("units"));
    report.Set ("history", History());
    report.Set ("settings", Settings());
}

// Walks arrays and objects down to their strings and builds new containers on the way, so data
// shared with another document is not changed. Field names, numbers, booleans and nulls come back
// as they are.
juce::var WithHomeAsTilde (const juce::var& value, const juce::String& home)
{
    // A home of "/" (or none) is in every path: nothing would be left to read.
    if (home.length() < 2)
        return value;
    if (value.isString())
        return TextWithHomeAsTilde (value.toString(), home);
    if (const auto* array = value.getArray())
    {
        juce::Array<juce::var> changed;
        for (const juce::var& item : *array)
            changed.add (WithHomeAsTilde (item, home));
        return changed;
    }
    if (const auto* object = value.getDynamicObject())
    {
        auto changed = Object();
        for (const auto& property : object->getProperties())
            changed->setProperty (property.name, WithHomeAsTilde (property.value, home));
        return changed.get();
    }
    return value;
}

}

namespace
{
bool WriteTo (const juce::File& file, const juce::String& document)
{
    // Written beside the file and moved over it: a file that could not be
    // written whole is not left half written.
    juce::TemporaryFile temporary (file);
    bool written = false;
    // The stream belongs to this if statement, so it is closed before the temporary file is moved
    // over the target.
    if (juce::FileOutputStream stream (temporary.getFile()); stream.openedOk())
    {
        written = stream.writeText (document, false, false, "\n");
        // Buffered text may fail to reach the file only now, so the status is read after the
        // flush.
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }
    // If the writing failed, the move is not tried and the old target stays as it was.
    return written && temporary.overwriteTargetFileWithTemporary();
}
}

namespace SupportReport
{
int Deliver (JsonReport& report, int status, const std::string& output, std::ostream& out, std::ostream& err)
{
    const juce::String home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // Done once, before either way out, so the printed and the saved report hold the same text.
    report.Rewrite ([&home] (const juce::var& value) { return WithHomeAsTilde (value, home); });
    if (output.empty())
    {
        report.Print (out, status);
        return status;
    }
    std::ostringstream document;
    report.Print (document, status);
    // A relative name is taken from the working directory; an absolute path is used as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (output.c_str()));
    if (! WriteTo (file, juce::String::fromUTF8 (document.str().c_str())))
    {
        err << "VRXUpdater: report: cannot write " << file.getFullPathName() << '\n' << std::flush;
        return CommandRun::outputLost;
    }
    err << "VRXUpdater: the support report is in " << file.getFullPathName() << '\n' << std::flush;
    return status;
}
}
