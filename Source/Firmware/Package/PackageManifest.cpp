/*
 * Reads and writes manifest.json and the short text form of one fits entry. ParseManifest bounds
 * the text's size and nesting before JUCE parses it, then takes the fields one by one through
 * small strict readers (HexWord, IsWhole, ReadFits) and stops at the first that is wrong.
 * ManifestJson writes the same fields but checks none of them, so only a manifest with valid
 * values reads back.
 */
#include "Firmware/Package/PackageManifest.h"

#include "Firmware/FirmwareVersion.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
// JUCE's parser recurses per level; a signed manifest is shallow, and one
// that is not is refused before it is parsed.
bool NestsAtMost (const std::string& json, int limit)
{
    // Brackets inside strings do not count, so notes may hold any number of them. Whether brackets
    // match is left to the parser.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i)
    {
        const char c = json[i];
        if (inString)
        {
            // The character after a backslash is skipped, or an escaped quote would seem to end
            // the string and the brackets after it would be counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

bool IsHexDigits (const juce::String& text, int count)
{
    return text.length() == count && text.containsOnly ("0123456789abcdefABCDEF");
}

// "0xA008" (four digits) or "0x02000201" (eight).
std::optional<uint32_t> HexWord (const juce::var& value, int digits)
{
    if (! value.isString())
        return std::nullopt;
    const auto text = value.toString();
    if (! text.startsWith ("0x") || ! IsHexDigits (text.substring (2), digits))
        return std::nullopt;
    // At most eight digits get this far, so the value fits 32 bits.
    return uint32_t (text.substring (2).getHexValue64());
}

bool IsWhole (const juce::var& value, int64_t low, int64_t high)
{
    // A number with a fraction or exponent parses as a double and is refused, as are booleans and
    // numbers in quotes.
    if (! value.isInt() && ! value.isInt64())
        return false;
    const auto number = int64_t (static_cast<juce::int64> (value));
    return number >= low && number <= high;
}

std::string HexText (uint32_t value, int digits)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%0*X", digits, unsigned (value));
    return text;
}

std::optional<PackageFits> ReadFits (const juce::var& entry)
{
    const auto* object = entry.getDynamicObject();
    // Exactly two properties, so with both looked up below, an entry with an extra or a missing
    // key is refused.
    if (object == nullptr || object->getProperties().size() != 2)
        return std::nullopt;
    const auto deviceId = HexWord (entry["deviceId"], 4);
    const auto& revisions = entry["revisions"];
    if (! deviceId)
        return std::nullopt;
    PackageFits fits;
    fits.deviceId = uint16_t (*deviceId);
    // Revisions stay nullopt here, which means any; an empty list is refused below, as it would
    // fit no unit.
    if (revisions.isString() && revisions.toString() == "any")
        return fits;
    if (! revisions.isArray() || revisions.size() == 0)
        return std::nullopt;
    fits.revisions.emplace();
    for (const auto& revision : *revisions.getArray())
    {
        if (! IsWhole (revision, 0, 0xFFFF))
            return std::nullopt;
        // A revision listed twice is kept once, as this is a set.
        fits.revisions->insert (uint16_t (int (revision)));
    }
    return fits;
}

std::string RevisionsText (const std::set<uint16_t>& revisions)
{
    // Runs of consecutive revisions read as ranges: "0-1", "0, 2".
    std::string text;
    // Each round writes one run and goes on after its end: 0, 1, 3 gives "0-1", then "3".
    for (auto at = revisions.begin(); at != revisions.end();)
    {
        auto last = at;
        while (std::next (last) != revisions.end() && *std::next (last) == *last + 1)
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string (*at) + (last != at ? "-" + std::to_string (*last) : "");
        at = std::next (last);
    }
    return text;
}
}

// ".." is refused anywhere in the name, even in "a..hex". A NUL is refused because code that takes
// the name as a C string would stop there and see another name.
bool IsPlainEntryName (const std::string& name)
{
    return ! name.empty() && name.size() <= 255 && name.find_first_of ("/\\") == std::string::npos
        && name.find ("..") == std::string::npos && name.find ('\0') == std::string::npos;
}

std::string PackageManifest::FitsText() const
{
    std::string text;
    for (const auto& entry : fits)
    {
        text += (text.empty() ? "" : ", ") + HexText (entry.deviceId, 4);
        if (entry.revisions)
            text += std::string (entry.revisions->size() == 1 ? " (revision " : " (revisions ")
                  + RevisionsText (*entry.revisions) + ")";
    }
    return text;
}

std::optional<PackageManifest> ParseManifest (const std::string& json, std::string& error)
{
    // Set ahead for the early returns; later failures overwrite it and success clears it.
    error = "the manifest is not valid JSON";
    // Size comes first, so the scan and the parser only see bounded text and the cast to int below
    // cannot overflow. With a limit of 8, the ninth open bracket is refused.
    if (json.size() > PackageManifest::maxBytes || ! NestsAtMost (json, 8))
        return std::nullopt;
    juce::var root;
    if (! juce::JSON::parse (juce::String::fromUTF8 (json.data(), int (json.size())), root).wasOk()
        || root.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto wrong = [&error] (const char* what) {
        error = std::string ("the manifest's ") + what + " is missing or wrong";
        return std::nullopt;
    };
    // Low and high are the same, so only this format passes. A missing key reads as a void value,
    // which fails the type test, so missing and mistyped fields end alike.
    if (! IsWhole (root["format"], PackageManifest::formatVersion, PackageManifest::formatVersion))
        return wrong ("format");

    PackageManifest manifest;
    const auto& fits = root["fits"];
    if (! fits.isArray() || fits.size() == 0 || fits.size() > 64)
        return wrong ("fits");
    for (const auto& entry : *fits.getArray())
    {
        const auto read = ReadFits (entry);
        if (! read)
            return wrong ("fits");
        manifest.fits.push_back (*read);
    }

    const auto& version = root["version"];
    const auto word = HexWord (version["word"], 8);
    // The text has to be exactly what the word gives, so a manifest cannot show one version and
    // install as another.
    if (! word || ! version["text"].isString()
        || version["text"].toString().toStdString() != FirmwareVersion::Text (*word))
        return wrong ("version");
    manifest.versionWord = *word;

    const auto& image = root["image"];
    const auto name = image["name"].toString().toStdString();
    // The rfind at position 0 tests for a prefix. It keeps the image from taking the name of the
    // manifest or its signature, which ReadPackageArchive tells apart by name alone.
    if (! image["name"].isString() || ! IsPlainEntryName (name) || name.rfind ("manifest.json", 0) == 0)
        return wrong ("image name");
    // The upper bound is the limit ReadPackageArchive sets for inflating the image, so a larger
    // image could not be read anyway.
    if (! IsWhole (image["bytes"], 1, int64_t (PackageManifest::maxImageBytes)))
        return wrong ("image size");
    if (! image["sha256"].isString() || ! IsHexDigits (image["sha256"].toString(), 64))
        return wrong ("image SHA-256");
    manifest.imageName = name;
    manifest.imageBytes = uint64_t (static_cast<juce::int64> (image["bytes"]));
    // Upper-case digits are accepted but stored in lower case, so that digests can be compared as
    // text.
    manifest.imageSha256 = image["sha256"].toString().toLowerCase().toStdString();

    if (! root["notes"].isString())
        return wrong ("notes");
    manifest.notes = root["notes"].toString().toStdString();
    error.clear();
    return manifest;
}

std::string ManifestJson (const PackageManifest& manifest)
{
    juce::Array<juce::var> fits;
    for (const auto& entry : manifest.fits)
    {
        // DynamicObject is reference counted: the var made from the pointer below takes it over,
        // so nothing is deleted by hand.
        auto* object = new juce::DynamicObject();
        object->setProperty ("deviceId", juce::String (HexText (entry.deviceId, 4)));
        if (entry.revisions)
        {
            juce::Array<juce::var> revisions;
            for (auto revision : *entry.revisions)
                revisions.add (int (revision));
            object->setProperty ("revisions", revisions);
        }
        else
            object->setProperty ("revisions", "any");
        fits.add (juce::var (object));
    }
    auto* version = new juce::DynamicObject();
    version->setProperty ("word", juce::String (HexText (manifest.versionWord, 8)));
    version->setProperty ("text", juce::String (FirmwareVersion::Text (manifest.versionWord)));
    auto* image = new juce::DynamicObject();
    image->setProperty ("name", juce::String::fromUTF8 (manifest.imageName.c_str()));
    // Written as a 64-bit integer, since IsWhole would refuse a double when the manifest is read
    // back.
    image->setProperty ("bytes", juce::int64 (manifest.imageBytes));
    image->setProperty ("sha256", juce::String (manifest.imageSha256));
    auto* root = new juce::DynamicObject();
    root->setProperty ("format", PackageManifest::formatVersion);
    root->setProperty ("fits", fits);
    root->setProperty ("version", juce::var (version));
    root->setProperty ("image", juce::var (image));
    root->setProperty ("notes", juce::String::fromUTF8 (manifest.notes.c_str()));
    return juce::JSON::toString (juce::var (root)).toStdString() + "\n";
}

std::optional<PackageFits> ParseFits (const std::string& text)
{
    const auto colon = text.find (':');
    // Without a colon, find gives npos and substr takes the whole text as the id.
    const juce::String id (text.substr (0, colon));
    if (! id.startsWithIgnoreCase ("0x") || ! IsHexDigits (id.substring (2), 4))
        return std::nullopt;
    PackageFits fits;
    fits.deviceId = uint16_t (id.substring (2).getHexValue32());
    if (colon == std::string::npos)
        return fits;
    fits.revisions.emplace();
    juce::StringArray parts;
    parts.addTokens (juce::String (text.substr (colon + 1)), ",", {});
    // Nothing after the colon, as in "0xA116:", is an error and does not mean any revision.
    if (parts.isEmpty())
        return std::nullopt;
    for (const auto& part : parts)
    {
        // A single number is a range of one: "2" gives 2 and 2, "0-1" gives 0 and 1. In "1-2-3"
        // the high part is "2-3", which the digit test refuses.
        const auto low = part.upToFirstOccurrenceOf ("-", false, false);
        const auto high = part.containsChar ('-') ? part.fromFirstOccurrenceOf ("-", false, false) : low;
        // Five digits at most keep the values well inside an int, so the comparisons with each
        // other and with 0xFFFF hold.
        if (low.isEmpty() || high.isEmpty() || ! low.containsOnly ("0123456789") || ! high.containsOnly ("0123456789")
            || low.length() > 5 || high.length() > 5 || low.getIntValue() > high.getIntValue() || high.getIntValue() > 0xFFFF)
            return std::nullopt;
        // The counter is an int because a 16-bit one would wrap at 65535 and never end the loop.
        for (int revision = low.getIntValue(); revision <= high.getIntValue(); ++revision)
            fits.revisions->insert (uint16_t (revision));
    }
    return fits;
}
