/*
 * Builds a JSON object describing an image that comes from a file, reading that file afresh for
 * its size and digest and copying the rest from the image's own record.
 */
#include "History/ImageFileFields.h"

#include "Firmware/FirmwareVersion.h"
#include "History/Sha256.h"

juce::var ImageFileOf (const ImageToInstall& image)
{
    if (image.filePath.empty())
        return {};
    auto* file = new juce::DynamicObject();
    file->setProperty ("name", juce::String (image.name));
    // A file that cannot be read leaves out both fields; the object still carries the name.
    if (const auto digest = DigestOfFile (image.filePath))
    {
        file->setProperty ("bytes", juce::int64 (digest->bytes));
        file->setProperty ("sha256", juce::String (digest->sha256));
    }
    // Only a package says who made it and what it brings.
    if (! image.keyId.empty())
    {
        file->setProperty ("imageSha256", juce::String (image.imageSha256));
        file->setProperty ("keyId", juce::String (image.keyId));
        file->setProperty ("version", juce::String (FirmwareVersion::Text (image.versionWord)));
    }
    return juce::var (file);
}
