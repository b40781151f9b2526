/*
 * Turns the bytes of a package file into a FirmwarePackage, or into one sentence that says why it
 * was refused. The checks run in a fixed order, and the first failure ends them: archive,
 * signature over the manifest's raw bytes, manifest text, image against manifest, image as HEX.
 * The signature covers the manifest alone, so the image is bound to it only through the name, size
 * and SHA-256 the manifest states. OpenPackageFile does the reading from disk and passes the bytes
 * on to OpenPackage.
 */
#include "Firmware/Package/FirmwarePackage.h"

#include "Firmware/HexImage.h"
#include "Firmware/Package/MinisignSignatures.h"
#include "Firmware/Package/PackageArchive.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The digits come out in lower case, and OpenPackage compares them as text, so a manifest hash in
// upper case would not match.
std::string Sha256Hex (const void* data, size_t size)
{
    // Calling sodium_init again after the first time does nothing, so each function that needs
    // libsodium can call it for itself.
    [[maybe_unused]] const int ready = sodium_init();
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (hash, static_cast<const unsigned char*> (data), size);
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex (hex, sizeof hex, hash, sizeof hash);
    return hex;
}

PackageOpening Refused (std::string sentence)
{
    return { std::nullopt, std::move (sentence) };
}
}

PackageOpening OpenPackage (const std::vector<char>& bytes, const std::string& fileName,
                            const std::vector<Minisign::PublicKey>& trustedKeys)
{
    std::string error;
    auto archive = ReadPackageArchive (bytes.data(), bytes.size(), error);
    if (! archive)
        return Refused (fileName + " is not a firmware package: " + error + ".");

    const auto signature = Minisign::ParseSignature (archive->signature, error);
    if (! signature)
        return Refused (fileName + " is not signed: its manifest.json.minisig is " + error + ".");
    const std::string keyId = Minisign::KeyIdText (signature->keyId);
    const auto key = std::find_if (trustedKeys.begin(), trustedKeys.end(),
                                   [&] (const Minisign::PublicKey& k) { return k.keyId == signature->keyId; });
    if (key == trustedKeys.end())
        return Refused (fileName + " is not signed by a key VRX Updater trusts (key " + keyId + ").");
    // Verifying before parsing matters: ParseManifest gets only bytes that a trusted key has
    // signed.
    if (! Minisign::Verify (*key, *signature, reinterpret_cast<const uint8_t*> (archive->manifest.data()),
                            archive->manifest.size()))
        return Refused (fileName + ": its signature does not match its manifest (key " + keyId + ").");

    // Signed by a trusted key: the manifest is the maker's own.
    auto manifest = ParseManifest (archive->manifest, error);
    if (! manifest)
        return Refused (fileName + ": " + error + ".");

    const std::string imageSha256 = Sha256Hex (archive->image.data(), archive->image.size());
    if (archive->imageName != manifest->imageName || archive->image.size() != manifest->imageBytes
        || imageSha256 != manifest->imageSha256)
        return Refused (fileName + ": the image does not match its manifest.");

    // LoadBytes takes its vector by value, so the validator works on a copy and archive->image
    // stays whole for the move into the package below.
    const auto image = HexImage::LoadBytes (archive->image);
    if (! image->IsValid())
        return Refused (fileName + ": its image " + manifest->imageName + " cannot be installed: "
                        + image->DescribeProblem() + ".");

    // From here on nothing can be refused. The manifest and the image are moved out, so code that
    // still needs them belongs above.
    FirmwarePackage package;
    package.manifest = std::move (*manifest);
    package.keyId = keyId;
    package.packageSha256 = Sha256Hex (bytes.data(), bytes.size());
    package.imageSha256 = imageSha256;
    package.image = std::move (archive->image);
    return { std::move (package), {} };
}

PackageOpening OpenPackageFile (const std::string& path, const std::vector<Minisign::PublicKey>& trustedKeys)
{
    const auto slash = path.find_last_of ('/');
    const std::string name = slash == std::string::npos ? path : path.substr (slash + 1);

    // Non-blocking, so that a FIFO is refused, never waited on.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Refused (name + " cannot be read.");
    // fstat asks about the open descriptor, not the path, so the file judged here is the very one
    // read below, even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return Refused (name + " is not a regular file.");
    }
    // Checked before the vector is sized, so st_size cannot ask for more memory than the package
    // limit.
    if (uint64_t (info.st_size) > PackageArchive::maxPackageBytes)
    {
        ::close (fd);
        return Refused (name + " is far larger than any firmware package.");
    }
    std::vector<char> bytes (size_t (info.st_size));
    size_t got = 0;
    // read may return less than asked for, hence the loop. An error or an early end of file leaves
    // `got` short, and the comparison after the loop refuses the file.
    while (got < bytes.size())
    {
        const ssize_t n = ::read (fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += size_t (n);
    }
    ::close (fd);
    if (got != bytes.size())
        return Refused (name + " cannot be read.");
    return OpenPackage (bytes, name, trustedKeys);
}

bool IsPackageFileName (const std::string& path)
{
    const std::string suffix = FirmwarePackage::extension;
    if (path.size() < suffix.size())
        return false;
    // The size test above keeps path.end() minus the suffix length inside the string. The casts
    // are needed because tolower is undefined for negative char values.
    return std::equal (suffix.begin(), suffix.end(), path.end() - long (suffix.size()),
                       [] (char a, char b) { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); });
}

std::string FirstLinesOf (const std::string& notes, int lines)
{
    std::string text;
    size_t at = 0;
    for (int line = 0; line < lines && at < notes.size(); ++line)
    {
        // Without a further line end, find gives npos and min turns it into the end of the notes.
        // For "a\nb\nc" and two lines, `end` is 1, then 3, and the text is "a\nb".
        const size_t end = std::min (notes.find ('\n', at), notes.size());
        text += (text.empty() ? "" : "\n") + notes.substr (at, end - at);
        at = end + 1;
    }
    return text;
}
