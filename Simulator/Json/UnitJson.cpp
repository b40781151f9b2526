/*
 * Turns JSON into unit descriptions and faults, and turns units on the bus back into JSON. A unit
 * file goes through the JSON text checks, then each entry is parsed as a unit, whose faults are
 * merged onto the defaults. Results are built in a local copy and assigned at the end, so a failed
 * call leaves the caller's object as it was. In the other direction a listing starts from the
 * description's JSON and adds the live state. Both directions use the same property names, so a
 * change to one side needs the same change to the other.
 */
#include "Json/UnitJson.h"

#include "Json/JsonText.h"

#include <cstdio>

namespace
{
// Bounds that keep a listing of every unit inside one frame.
constexpr size_t maxKeyLength = 64;
// Counted in bytes of UTF-8, and separate from the key limit: a uid of 100 bytes is accepted only
// when the unit also has a shorter key.
constexpr size_t maxUidLength = 255;
constexpr int maxFailingReads = 32;

// Accepts a whole number as a JSON integer, a JSON double or a string, and leaves `out` untouched
// on failure. Booleans, lists, objects and null are refused.
bool ReadNumber (const juce::var& value, uint64_t maximum, uint64_t& out)
{
    if (value.isInt() || value.isInt64())
    {
        const auto v = static_cast<juce::int64> (value);
        // The sign is tested before the cast, because -1 as uint64_t would become a huge value.
        if (v < 0 || uint64_t (v) > maximum)
            return false;
        out = uint64_t (v);
        return true;
    }
    if (value.isDouble())
    {
        const double v = value;
        // The range tests come first so that the cast works on a value within bounds. The last
        // test refuses fractions: 1500.0 passes, while 2.5 casts to 2 and differs.
        if (v < 0 || v > double (maximum) || v != double (uint64_t (v)))
            return false;
        out = uint64_t (v);
        return true;
    }
    if (! value.isString())
        return false;

    const juce::String text = value.toString().trim();
    const bool hex = text.startsWithIgnoreCase ("0x");
    const juce::String digits = hex ? text.substring (2) : text;
    // Sixteen hex digits fill 64 bits exactly, and sixteen decimal digits stay below 2^63, so
    // neither conversion can wrap. A bare "0x" leaves no digits and is refused, as is "-5" for its
    // minus sign.
    if (digits.isEmpty() || digits.length() > 16
        || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
        return false;
    // "0xA008" gives 40968. The cast to unsigned keeps a hex value with its top bit set from
    // reading as negative.
    const uint64_t v = hex ? uint64_t (digits.getHexValue64()) : uint64_t (digits.getLargeIntValue());
    if (v > maximum)
        return false;
    out = v;
    return true;
}

// Reads an optional numeric property into `out`; an error text names the property.
template <typename T>
juce::String ReadProperty (const juce::var& object, const char* name, T& out, uint64_t maximum)
{
    // A missing property and a JSON null both arrive as void, so either one leaves `out` at the
    // value it came in with.
    const juce::var value = object.getProperty (name, juce::var());
    if (value.isVoid())
        return {};
    uint64_t number = 0;
    if (! ReadNumber (value, maximum, number))
        return juce::String ("\"") + name + "\" is not a number from 0 to " + juce::String (maximum);
    // The cast narrows without a check, so `maximum` must fit in T.
    out = T (number);
    return {};
}

// Takes JSON true or false only: 1 and "true" are errors. A missing or null flag keeps its current
// value.
juce::String ReadFlag (const juce::var& object, const char* name, bool& out)
{
    const juce::var value = object.getProperty (name, juce::var());
    if (value.isVoid())
        return {};
    if (! value.isBool())
        return juce::String ("\"") + name + "\" must be true or false";
    out = value;
    return {};
}

// Wraps the hex text as a JSON string, a form ReadNumber accepts on the way back.
juce::var HexVar (uint32_t value)
{
    return UnitJson::Hex32 (value);
}
}

namespace UnitJson
{
juce::String Hex32 (uint32_t value)
{
    // Ten characters and the terminating NUL need 11 bytes. Zero padding keeps the width fixed:
    // 0x01000007, not 0x1000007.
    char text[16];
    std::snprintf (text, sizeof text, "0x%08X", unsigned (value));
    return text;
}

juce::String Hex16 (uint16_t value)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%04X", unsigned (value));
    return text;
}

// Applies all of the named faults or none. After the name check, each step runs only while no
// error has been found, so the first problem is the one reported.
juce::String MergeFaults (const juce::var& json, UnitFaults& faults)
{
    if (! JsonText::IsObject (json))
        return "faults must be a JSON object";

    // Starting from the current faults is what keeps those the object does not name.
    UnitFaults merged = faults;
    static const char* const known[] = { "failingReads", "eraseError", "neverReady", "finaliseNeverFinishes",
                                         "finaliseFails", "vanishAfterBlocks", "noDeviceUid", "noDeviceId",
                                         "replyDelayMs", "refuseOpen", "goneAnswer" };
    // A misspelt fault is an error instead of being silently ignored. A new fault must be added to
    // `known` as well as read below, or this loop refuses it. The object check above makes the
    // pointer usable here.
    for (const auto& property : json.getDynamicObject()->getProperties())
        if (std::find_if (std::begin (known), std::end (known),
                          [&] (const char* name) { return property.name.toString() == name; }) == std::end (known))
            return "unknown fault \"" + property.name.toString() + "\"";

    const juce::var reads = json.getProperty ("failingReads", juce::var());
    if (! reads.isVoid())
    {
        if (! reads.isArray())
            return "\"failingReads\" must be a list of register offsets";
        // Counts entries as written, before they are merged, so 33 copies of one offset are
        // refused too.
        if (reads.size() > maxFailingReads)
            return "\"failingReads\" holds at most " + juce::String (maxFailingReads) + " offsets";
        // The list replaces the earlier offsets and does not add to them; an empty list clears
        // them.
        merged.failingReads.clear();
        for (const auto& offset : *reads.getArray())
        {
            uint64_t number = 0;
            // The last valid offset is four bytes before the end of the window, and offsets are
            // multiples of 4: "0x700" is 1792 and passes, "0x702" does not.
            if (! ReadNumber (offset, UnitRegisters::windowSize - 4, number) || number % 4 != 0)
                return "\"failingReads\" holds " + offset.toString() + ", not a register offset";
            merged.failingReads.insert (uint32_t (number));
        }
    }

    juce::String error = ReadProperty (json, "eraseError", merged.eraseErrorBits, UINT32_MAX);
    // Any bit outside the mask is refused: 0x00040000 is bit 18 and passes, 0x00010000 is bit 16
    // and fails.
    if (error.isEmpty() && (merged.eraseErrorBits & ~UnitRegisters::eraseErrorMask) != 0)
        error = "\"eraseError\" may hold only status bits 18, 20, 22 and 23 (mask 0x00D40000)";
    if (error.isEmpty())
        error = ReadFlag (json, "neverReady", merged.neverReady);
    if (error.isEmpty())
        error = ReadFlag (json, "finaliseNeverFinishes", merged.finaliseNeverFinishes);
    if (error.isEmpty())
        error = ReadFlag (json, "finaliseFails", merged.finaliseFails);
    if (error.isEmpty())
        error = ReadFlag (json, "noDeviceUid", merged.noDeviceUid);
    if (error.isEmpty())
        error = ReadFlag (json, "noDeviceId", merged.noDeviceId);
    // The limit is ten minutes.
    if (error.isEmpty())
        error = ReadProperty (json, "replyDelayMs", merged.replyDelayMs, 600000);
    if (error.isEmpty())
        error = ReadProperty (json, "refuseOpen", merged.refuseOpen, UINT32_MAX);
    if (error.isEmpty())
        error = ReadProperty (json, "goneAnswer", merged.goneAnswer, UINT32_MAX);
    // Tests for the property itself and not for a void value, because null has a meaning here: it
    // clears the fault, while a missing property leaves it alone. Zero is refused.
    if (error.isEmpty() && json.hasProperty ("vanishAfterBlocks"))
    {
        const juce::var blocks = json.getProperty ("vanishAfterBlocks", juce::var());
        uint64_t number = 0;
        if (blocks.isVoid())
            merged.vanishAfterBlocks.reset();
        else if (ReadNumber (blocks, UINT32_MAX, number) && number > 0)
            merged.vanishAfterBlocks = uint32_t (number);
        else
            error = "\"vanishAfterBlocks\" must be a number of blocks from 1, or null";
    }
    if (error.isEmpty())
        faults = merged;
    return error;
}

// Properties it does not know are ignored, unlike unknown faults, so an entry from ListingOf with
// its extra state fields can still be read as a unit.
juce::String ParseUnit (const juce::var& json, UnitDescription& unit)
{
    if (! JsonText::IsObject (json))
        return "a unit must be a JSON object";

    UnitDescription parsed;
    const juce::var key = json.getProperty ("key", juce::var());
    const juce::var uid = json.getProperty ("uid", juce::var());
    if (! uid.isVoid() && ! uid.isString())
        return "\"uid\" must be a string";
    if (uid.isString())
        parsed.deviceUid = uid.toString().toStdString();
    if (! key.isVoid() && ! key.isString())
        return "\"key\" must be a string";
    // The uid stands in only when no key is given, and must then meet the key's rules on length
    // and white space. A key given as an empty string is refused even beside a uid.
    parsed.key = key.isString() ? key.toString().toStdString() : parsed.deviceUid.value_or ("");
    if (parsed.key.empty())
        return "a unit needs a \"key\" or a \"uid\"";
    if (parsed.key.size() > maxKeyLength || parsed.key.find_first_of (" \t\r\n") != std::string::npos)
        return "a unit key is at most " + juce::String (maxKeyLength) + " characters without white space";
    if (parsed.deviceUid && parsed.deviceUid->size() > maxUidLength)
        return "a \"uid\" is at most " + juce::String (maxUidLength) + " bytes";

    // Read through a local because the field is optional; without the property the field keeps its
    // default.
    uint16_t deviceId = 0;
    juce::String error = ReadProperty (json, "deviceId", deviceId, 0xFFFF);
    if (json.hasProperty ("deviceId") && error.isEmpty())
        parsed.deviceId = deviceId;
    // The times are loaded with the defaults in milliseconds first, so that a property left out
    // keeps its default when they are written back below. Each may be at most one hour.
    uint64_t eraseMs = uint64_t (std::chrono::duration_cast<std::chrono::milliseconds> (parsed.timing.erase).count());
    uint64_t notReadyMs = uint64_t (std::chrono::duration_cast<std::chrono::milliseconds> (parsed.timing.notReadyAfterBlock).count());
    uint64_t finaliseMs = uint64_t (std::chrono::duration_cast<std::chrono::milliseconds> (parsed.timing.finalise).count());
    if (error.isEmpty())
        error = ReadProperty (json, "hardwareRevision", parsed.hardwareRevision, 0xFFFF);
    if (error.isEmpty())
        error = ReadProperty (json, "hardwareSubRevision", parsed.hardwareSubRevision, 0xF);
    if (error.isEmpty())
        error = ReadProperty (json, "firmware", parsed.firmwareVersion, UINT32_MAX);
    if (error.isEmpty())
        error = ReadProperty (json, "secondaryVersion", parsed.secondaryVersion, UINT32_MAX);
    if (error.isEmpty())
        error = ReadProperty (json, "eraseMs", eraseMs, 3600000);
    if (error.isEmpty())
        error = ReadProperty (json, "notReadyMs", notReadyMs, 3600000);
    if (error.isEmpty())
        error = ReadProperty (json, "finaliseMs", finaliseMs, 3600000);
    if (error.isEmpty() && json.hasProperty ("faults"))
        error = MergeFaults (json.getProperty ("faults", juce::var()), parsed.faults);
    // From here the key is known, so the message can say which unit in a file is at fault.
    if (error.isNotEmpty())
        return "unit '" + juce::String (parsed.key) + "': " + error;

    parsed.timing.erase = std::chrono::milliseconds (eraseMs);
    parsed.timing.notReadyAfterBlock = std::chrono::milliseconds (notReadyMs);
    parsed.timing.finalise = std::chrono::milliseconds (finaliseMs);
    unit = parsed;
    return {};
}

// One bad entry refuses the whole file and leaves `units` unchanged; on success the list replaces
// what `units` held.
juce::String ParseUnitFile (const juce::String& text, std::vector<UnitDescription>& units)
{
    juce::var json;
    if (auto error = JsonText::Parse (text, json); error.isNotEmpty())
        return error;
    // A top level that is not an object has no such property, so it ends in the same error as a
    // missing list.
    const juce::var list = json.getProperty ("units", juce::var());
    if (! list.isArray())
        return "a unit file is an object with a \"units\" list";

    std::vector<UnitDescription> read;
    for (const auto& entry : *list.getArray())
    {
        UnitDescription unit;
        if (auto error = ParseUnit (entry, unit); error.isNotEmpty())
            return error;
        // Compares the final keys, so a key taken from a uid also clashes with the same text given
        // as a key elsewhere.
        for (const auto& other : read)
            if (other.key == unit.key)
                return "unit '" + juce::String (unit.key) + "' appears twice";
        read.push_back (unit);
    }
    units = read;
    return {};
}

// Writes every fault, also those that are off, so merging the result into another set of faults
// overwrites all of them.
juce::var FaultsToJson (const UnitFaults& faults)
{
    auto* object = new juce::DynamicObject();
    juce::Array<juce::var> reads;
    for (auto offset : faults.failingReads)
        reads.add (Hex32 (offset));
    object->setProperty ("failingReads", reads);
    object->setProperty ("eraseError", HexVar (faults.eraseErrorBits));
    object->setProperty ("neverReady", faults.neverReady);
    object->setProperty ("finaliseNeverFinishes", faults.finaliseNeverFinishes);
    object->setProperty ("finaliseFails", faults.finaliseFails);
    // Null stands for no limit, which MergeFaults reads as clearing it.
    object->setProperty ("vanishAfterBlocks",
                         faults.vanishAfterBlocks ? juce::var (juce::int64 (*faults.vanishAfterBlocks)) : juce::var());
    object->setProperty ("noDeviceUid", faults.noDeviceUid);
    object->setProperty ("noDeviceId", faults.noDeviceId);
    object->setProperty ("replyDelayMs", juce::int64 (faults.replyDelayMs));
    object->setProperty ("refuseOpen", HexVar (faults.refuseOpen));
    object->setProperty ("goneAnswer", HexVar (faults.goneAnswer));
    // The var takes shared ownership of the reference-counted object, which is freed with its last
    // holder.
    return juce::var (object);
}

juce::var UnitToJson (const UnitDescription& unit)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    auto* object = new juce::DynamicObject();
    object->setProperty ("key", juce::String (unit.key));
    // An absent uid or deviceId is left out and not written as null, so that reading it back gives
    // a unit without one.
    if (unit.deviceUid)
        object->setProperty ("uid", juce::String (*unit.deviceUid));
    if (unit.deviceId)
        object->setProperty ("deviceId", Hex16 (*unit.deviceId));
    object->setProperty ("hardwareRevision", int (unit.hardwareRevision));
    object->setProperty ("hardwareSubRevision", int (unit.hardwareSubRevision));
    object->setProperty ("firmware", HexVar (unit.firmwareVersion));
    object->setProperty ("secondaryVersion", HexVar (unit.secondaryVersion));
    object->setProperty ("eraseMs", juce::int64 (duration_cast<milliseconds> (unit.timing.erase).count()));
    object->setProperty ("notReadyMs", juce::int64 (duration_cast<milliseconds> (unit.timing.notReadyAfterBlock).count()));
    object->setProperty ("finaliseMs", juce::int64 (duration_cast<milliseconds> (unit.timing.finalise).count()));
    object->setProperty ("faults", FaultsToJson (unit.faults));
    return juce::var (object);
}

juce::var ListingOf (UnitBus& bus)
{
    juce::Array<juce::var> units;
    for (const auto& slot : bus.Slots())
    {
        SimulatedUnit& unit = *slot->unit;
        juce::var entry = UnitToJson (unit.Description());
        // Points at the object `entry` already holds, so the properties set below appear in the
        // entry that is added to the list.
        auto* object = entry.getDynamicObject();
        object->setProperty ("present", slot->present);
        object->setProperty ("serviceId", juce::int64 (slot->serviceId));
        // Control is tested first, so a slot held both ways shows "ctl"; an empty text means
        // nobody holds it.
        object->setProperty ("heldBy", slot->heldByControl ? "ctl" : slot->heldByConnection != 0 ? "client" : "");
        // An unplugged unit is still listed with its counters and CRCs, but its own state name
        // gives way to "unplugged".
        object->setProperty ("state", slot->present ? SimulatedUnit::StateName (unit.CurrentState()) : "unplugged");
        object->setProperty ("bytesReceived", juce::int64 (unit.BytesReceived()));
        object->setProperty ("blocksRefusedBusy", juce::int64 (unit.BlocksRefusedBusy()));
        object->setProperty ("erases", juce::int64 (unit.ErasesStarted()));
        object->setProperty ("storeCrc", HexVar (unit.StoreCrc()));
        const auto imageCrc = unit.ImageCrc();
        object->setProperty ("imageCrc", imageCrc ? HexVar (*imageCrc) : juce::var());
        // Asks what a power-cycle would bring up; null for the device id below means the unit
        // would have none.
        const SimulatedUnit::Outcome next = unit.AfterPowerCycle();
        object->setProperty ("firmwareAfterPowerCycle", HexVar (next.firmwareVersion));
        object->setProperty ("deviceIdAfterPowerCycle", next.deviceId ? juce::var (Hex16 (*next.deviceId)) : juce::var());
        units.add (entry);
    }
    return units;
}
}
