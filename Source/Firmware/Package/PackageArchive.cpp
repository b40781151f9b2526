/*
 * Turns the bytes of a package into its manifest, signature and image, and back, all in memory.
 * Reading goes from cheap checks to costly ones: the total size, the number of entries, their
 * names, and only then the inflating, with the small manifest and signature before the large
 * image. ReadEntry does each inflation under a limit of its own. The result is only well formed:
 * the signature and the manifest's claims about the image are not checked here.
 */
#include "Firmware/Package/PackageArchive.h"

#include "Firmware/Package/PackageManifest.h"

#include <juce_core/juce_core.h>

namespace
{
// At most `limit` bytes of the entry, or nullopt when it holds more than that
// or other than it declares.
std::optional<std::vector<char>> ReadEntry (juce::ZipFile& zip, int index, size_t limit)
{
    const auto* entry = zip.getEntry (index);
    // The declared size is tested before the reserve below, so an entry cannot claim memory beyond
    // its limit. A manifest may declare 65536 bytes; one that declares 65537 is refused without
    // being inflated.
    if (entry->uncompressedSize < 0 || uint64_t (entry->uncompressedSize) > limit)
        return std::nullopt;
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        return std::nullopt;

    std::vector<char> bytes;
    bytes.reserve (size_t (entry->uncompressedSize));
    char block[65536];
    for (;;)
    {
        const int got = stream->read (block, int (sizeof block));
        if (got <= 0)
            break;
        // The declared size is also the ceiling while inflating. An entry that declares 100 bytes
        // and yields 5000 stops here at its first block, before anything is stored.
        if (bytes.size() + size_t (got) > size_t (entry->uncompressedSize))
            return std::nullopt;
        bytes.insert (bytes.end(), block, block + got);
    }
    // The loop ends alike at the end of the stream and on a read error, so only this comparison
    // tells a whole entry from one cut short.
    if (bytes.size() != size_t (entry->uncompressedSize))
        return std::nullopt;
    return bytes;
}
}

std::optional<PackageArchive> ReadPackageArchive (const void* data, size_t size, std::string& error)
{
    if (size > PackageArchive::maxPackageBytes)
    {
        error = "far larger than any firmware package";
        return std::nullopt;
    }
    // The stream reads the caller's memory without copying it, and the zip reads through the
    // stream, so both must outlive every ReadEntry call below.
    juce::MemoryInputStream input (data, size, false);
    juce::ZipFile zip (input);
    const int count = zip.getNumEntries();
    if (count == 0)
    {
        error = "not a zip archive, or an empty one";
        return std::nullopt;
    }
    if (count != 3)
    {
        error = "it holds " + std::to_string (count) + " entries, not the image, its manifest and their signature";
        return std::nullopt;
    }

    int manifestAt = -1, signatureAt = -1, imageAt = -1;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename.toStdString();
        if (! IsPlainEntryName (name) || entry->isSymbolicLink)
        {
            error = "an entry name with a folder in it, or a link";
            return std::nullopt;
        }
        // A name that is neither of the two fixed ones counts as the image, whatever it is called.
        // With "a.hex" and "b.hex" in one archive, the second finds the image slot taken and is
        // refused.
        int& slot = name == PackageArchive::manifestName    ? manifestAt
                  : name == PackageArchive::signatureName   ? signatureAt
                                                            : imageAt;
        if (slot >= 0)
        {
            error = name == PackageArchive::manifestName ? "two manifests" : "two entries of one kind";
            return std::nullopt;
        }
        slot = i;
    }
    // The image needs no test: three entries fill three different slots, so once the manifest and
    // signature are found the third must be the image.
    if (manifestAt < 0 || signatureAt < 0)
    {
        error = manifestAt < 0 ? "no manifest.json" : "no manifest.json.minisig";
        return std::nullopt;
    }

    const auto manifest = ReadEntry (zip, manifestAt, PackageManifest::maxBytes);
    const auto signature = ReadEntry (zip, signatureAt, PackageArchive::maxSignatureBytes);
    if (! manifest || ! signature)
    {
        error = "its manifest or signature is too large or damaged";
        return std::nullopt;
    }
    auto image = ReadEntry (zip, imageAt, PackageManifest::maxImageBytes);
    if (! image)
    {
        error = "its image is too large or damaged";
        return std::nullopt;
    }

    PackageArchive archive;
    archive.manifest.assign (manifest->begin(), manifest->end());
    archive.signature.assign (signature->begin(), signature->end());
    // This is the name the archive gives, kept so that it can be compared with the one in the
    // manifest.
    archive.imageName = zip.getEntry (imageAt)->filename.toStdString();
    archive.image = std::move (*image);
    return archive;
}

std::vector<char> WritePackageArchive (const PackageArchive& archive)
{
    juce::ZipFile::Builder builder;
    const auto time = juce::Time::getCurrentTime();
    const auto add = [&] (const void* data, size_t size, const std::string& name) {
        // The builder owns the new stream, which copies its data (true); 9 is the strongest
        // deflate level.
        builder.addEntry (new juce::MemoryInputStream (data, size, true), 9, juce::String::fromUTF8 (name.c_str()), time);
    };
    add (archive.image.data(), archive.image.size(), archive.imageName);
    add (archive.manifest.data(), archive.manifest.size(), PackageArchive::manifestName);
    add (archive.signature.data(), archive.signature.size(), PackageArchive::signatureName);
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    const auto* bytes = static_cast<const char*> (out.getData());
    return std::vector<char> (bytes, bytes + out.getDataSize());
}
