/*
 * Writes the bus's units to a folder as one JSON list plus a file for each finalised store, and
 * rebuilds the units from them. Loading goes entry by entry, so an error midway leaves the earlier
 * units on the bus. Both directions share a map from store file name to store revision, filled by
 * a load and kept up by saves, which spares rewriting stores that have not changed.
 */
#include "Json/StateFolder.h"

#include "Json/JsonText.h"
#include "Json/UnitJson.h"
#include "Json/WholeFile.h"
#include "Unit/ImageCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const char* const unitsFileName = "units.json";

// These names are part of the saved format: ContentNamed matches against them, so a list saved
// with a name that is later changed no longer loads.
const char* ContentName (SimulatedUnit::StoreContent content)
{
    switch (content)
    {
        case SimulatedUnit::StoreContent::Original: return "original";
        case SimulatedUnit::StoreContent::Erased: return "erased";
        case SimulatedUnit::StoreContent::Image: return "image";
    }
    return "original";
}

bool ContentNamed (const juce::String& name, SimulatedUnit::StoreContent& content)
{
    for (auto c : { SimulatedUnit::StoreContent::Original, SimulatedUnit::StoreContent::Erased,
                    SimulatedUnit::StoreContent::Image })
        if (name == ContentName (c))
        {
            content = c;
            return true;
        }
    return false;
}

// A file right inside the state folder: no path, no way out of it.
bool IsBareFileName (const juce::String& name)
{
    return name.isNotEmpty() && name.length() <= 64 && name != "." && name != ".."
        && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

bool ReplaceFile (const juce::File& file, const void* data, size_t size)
{
    // The temporary file lies beside its target, and the old file stays as it was until the final
    // swap, so a failed write does not damage it.
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (data, size))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

juce::String StoreNameOf (size_t index)
{
    // Named by position in the slot list, not by key: the first unit's store is 0.store.
    return juce::String (int (index)) + ".store";
}
}

StateFolder::StateFolder (juce::File f) : folder (std::move (f))
{
}

juce::String StateFolder::PrepareForWriting() const
{
    const std::string path = folder.getFullPathName().toStdString();
    if (folder.exists() && ! folder.isDirectory())
        return juce::String (path) + ": " + juce::String (std::strerror (ENOTDIR));
    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::String (path) + ": cannot create the folder";

    // Only writing tells: permissions, a read-only file system, a full disk.
    const std::string probe = path + "/.write-check-" + std::to_string (getpid());
    // O_EXCL refuses a name that exists already, so the probe never opens or removes a file it did
    // not make.
    const int file = open (probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return juce::String (path) + ": " + juce::String (std::strerror (errno));
    close (file);
    unlink (probe.c_str());
    return {};
}

bool StateFolder::Exists() const
{
    return folder.getChildFile (unitsFileName).existsAsFile();
}

juce::String StateFolder::LoadStore (const juce::String& name, std::vector<uint8_t>& store) const
{
    if (! IsBareFileName (name))
        return "\"storeFile\" must name a file in the state folder, not \"" + name + "\"";
    const std::string path = folder.getChildFile (name).getFullPathName().toStdString();
    std::string bytes;
    if (auto error = ReadWholeFile (path, SimulatedUnit::storeCapacity, bytes); ! error.empty())
        return juce::String (error);
    store.assign (bytes.begin(), bytes.end());
    if (! ReadWholeImage (store))
        return juce::String (path) + ": not a whole firmware image";
    return {};
}

juce::String StateFolder::Load (UnitBus& bus)
{
    const std::string unitsPath = folder.getChildFile (unitsFileName).getFullPathName().toStdString();
    const juce::String unitsName (unitsPath);
    std::string text;
    if (auto error = ReadWholeFile (unitsPath, JsonText::maxSize, text); ! error.empty())
        return juce::String (error);
    juce::var json;
    if (auto error = JsonText::Parse (text, json); error.isNotEmpty())
        return unitsName + ": " + error;
    if (! json.isArray())
        return unitsName + ": not a list of units";

    // Starts afresh, so that the entries stand only for files this load has read.
    writtenStores.clear();
    for (const auto& entry : *json.getArray())
    {
        UnitDescription unit;
        if (auto error = UnitJson::ParseUnit (entry, unit); error.isNotEmpty())
            return unitsName + ": " + error;

        // A missing "store" reads as original and a missing "present" as plugged in, so a plain
        // list of unit descriptions loads too.
        auto content = SimulatedUnit::StoreContent::Original;
        if (! ContentNamed (entry.getProperty ("store", "original").toString(), content))
            return unitsName + ": unit '" + juce::String (unit.key) + "': \"store\" must be original, erased or image";
        std::vector<uint8_t> store;
        const juce::String storeName = entry.getProperty ("storeFile", "").toString();
        if (content == SimulatedUnit::StoreContent::Image)
            if (auto error = LoadStore (storeName, store); error.isNotEmpty())
                return unitsName + ": unit '" + juce::String (unit.key) + "': " + error;
        const bool present = entry.getProperty ("present", true);
        if (auto error = bus.Add (unit, present, content, std::move (store)); ! error.empty())
            return unitsName + ": " + juce::String (error);
        UnitBus::Slot& slot = *bus.Find (unit.key);
        // A restart is a power loss: the unit comes up running what its store holds.
        slot.unit->PowerCycle();
        // Save names files by position, so a file is remembered only if it already has that name:
        // for the third unit 2.store is, while under any other name the next Save writes 2.store
        // afresh. The revision is read after the power cycle, as the value later saves compare
        // with.
        if (content == SimulatedUnit::StoreContent::Image && storeName == StoreNameOf (bus.Slots().size() - 1))
            writtenStores[storeName] = slot.storeRevision;
    }
    return {};
}

juce::String StateFolder::Save (UnitBus& bus)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return folder.getFullPathName() + ": cannot create the folder";

    juce::Array<juce::var> units;
    // Collected, not deleted at once: if writing the list fails, the old list on disk may still
    // name these files.
    juce::StringArray staleStores;
    for (size_t index = 0; index < bus.Slots().size(); ++index)
    {
        const UnitBus::Slot& slot = *bus.Slots()[index];
        const SimulatedUnit& unit = *slot.unit;
        juce::var entry = UnitJson::UnitToJson (unit.Description());
        auto* object = entry.getDynamicObject();
        object->setProperty ("present", slot.present);
        object->setProperty ("store", ContentName (unit.Content()));
        const juce::String storeName = StoreNameOf (index);
        const juce::File storeFile = folder.getChildFile (storeName);
        if (unit.Content() == SimulatedUnit::StoreContent::Image)
        {
            // A finalised store changes only through a new erase: write it once.
            const auto written = writtenStores.find (storeName);
            // Written when there is no record of the file, when the slot's store has changed
            // since, or when the file is gone from the folder.
            if (written == writtenStores.end() || written->second != slot.storeRevision || ! storeFile.existsAsFile())
            {
                // Forgotten first, so that a failed write leaves no record and the next Save tries
                // again.
                writtenStores.erase (storeName);
                const auto& bytes = unit.StoreBytes();
                if (! ReplaceFile (storeFile, bytes.data(), bytes.size()))
                    return storeFile.getFullPathName() + ": cannot write";
                writtenStores[storeName] = slot.storeRevision;
            }
            object->setProperty ("storeFile", storeName);
        }
        else if (writtenStores.count (storeName) != 0)
            staleStores.add (storeName);
        units.add (entry);
    }

    const juce::String text = juce::JSON::toString (juce::var (units));
    const juce::File unitsFile = folder.getChildFile (unitsFileName);
    // The list goes last, when each store file it names is in place; a store that cannot be
    // written returns before the list is touched.
    if (! ReplaceFile (unitsFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return unitsFile.getFullPathName() + ": cannot write";

    // Only once no saved list names them any more.
    for (const auto& name : staleStores)
    {
        // If the deletion fails the file just stays; with no record of it, a later image at this
        // position is written anew.
        writtenStores.erase (name);
        folder.getChildFile (name).deleteFile();
    }
    return {};
}
