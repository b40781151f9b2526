#include "Json/StateFolder.h"

#include "Json/UnitJson.h"

namespace
{
const char* const unitsFileName = "units.json";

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

SimulatedUnit::StoreContent ContentNamed (const juce::String& name)
{
    if (name == "erased")
        return SimulatedUnit::StoreContent::Erased;
    if (name == "image")
        return SimulatedUnit::StoreContent::Image;
    return SimulatedUnit::StoreContent::Original;
}

bool ReplaceFile (const juce::File& file, const void* data, size_t size)
{
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (data, size))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
}

StateFolder::StateFolder (juce::File f) : folder (std::move (f))
{
}

bool StateFolder::Exists() const
{
    return folder.getChildFile (unitsFileName).existsAsFile();
}

juce::String StateFolder::Load (UnitBus& bus) const
{
    const juce::File unitsFile = folder.getChildFile (unitsFileName);
    juce::var json;
    if (const auto parsed = juce::JSON::parse (unitsFile.loadFileAsString(), json); parsed.failed())
        return unitsFile.getFullPathName() + ": " + parsed.getErrorMessage();
    if (! json.isArray())
        return unitsFile.getFullPathName() + ": not a list of units";

    for (const auto& entry : *json.getArray())
    {
        UnitDescription unit;
        if (auto error = UnitJson::ParseUnit (entry, unit); error.isNotEmpty())
            return unitsFile.getFullPathName() + ": " + error;

        const auto content = ContentNamed (entry.getProperty ("store", "").toString());
        juce::MemoryBlock store;
        const juce::String storeName = entry.getProperty ("storeFile", "").toString();
        if (content == SimulatedUnit::StoreContent::Image && storeName.isNotEmpty())
            folder.getChildFile (storeName).loadFileAsData (store);
        const auto* bytes = static_cast<const uint8_t*> (store.getData());
        const bool present = entry.getProperty ("present", true);
        if (auto error = bus.Add (unit, present, content, std::vector<uint8_t> (bytes, bytes + store.getSize()));
            ! error.empty())
            return unitsFile.getFullPathName() + ": " + juce::String (error);
        // A restart is a power loss: the unit comes up running what its store holds.
        bus.Find (unit.key)->unit->PowerCycle();
    }
    return {};
}

juce::String StateFolder::Save (UnitBus& bus) const
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return folder.getFullPathName() + ": cannot create the folder";

    juce::Array<juce::var> units;
    int index = 0;
    for (const auto& slot : bus.Slots())
    {
        const SimulatedUnit& unit = *slot->unit;
        juce::var entry = UnitJson::UnitToJson (unit.Description());
        auto* object = entry.getDynamicObject();
        object->setProperty ("present", slot->present);
        object->setProperty ("store", ContentName (unit.Content()));
        if (unit.Content() == SimulatedUnit::StoreContent::Image)
        {
            const juce::String storeName = juce::String (index) + ".store";
            const auto& bytes = unit.StoreBytes();
            if (! ReplaceFile (folder.getChildFile (storeName), bytes.data(), bytes.size()))
                return folder.getChildFile (storeName).getFullPathName() + ": cannot write";
            object->setProperty ("storeFile", storeName);
        }
        units.add (entry);
        ++index;
    }

    const juce::String text = juce::JSON::toString (juce::var (units));
    const juce::File unitsFile = folder.getChildFile (unitsFileName);
    if (! ReplaceFile (unitsFile, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return unitsFile.getFullPathName() + ": cannot write";
    return {};
}
