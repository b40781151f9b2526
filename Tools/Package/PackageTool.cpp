/*
 * Runs one command line from parsing to exit status, writing results to one stream and complaints
 * to the other. RunPackageTool starts libsodium, checks the command and its options, and hands the
 * parsed Options to one handler. Create builds a chain: the manifest records the image's size and
 * SHA-256, and the signature covers the manifest, so signing has to come after every manifest
 * field is set. Verify and Show go the other way, from package bytes back to a manifest. The
 * handlers share no state beyond the files they read and write.
 */
#include "Package/PackageTool.h"

#include "Firmware/FirmwareVersion.h"
#include "Firmware/HexImage.h"
#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/Package/MinisignSignatures.h"
#include "Firmware/Package/PackageArchive.h"
#include "Firmware/Package/TrustedKeys.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace
{
const char* const help =
    "usage: vrx-package keygen --secret-key KEY --public-key PUB\n"
    "       vrx-package create --image HEX --fits UNITS [--fits UNITS...] --version A.B.C.D\n"
    "                          [--notes TEXT] --secret-key KEY --output PACKAGE.vrxfw\n"
    "       vrx-package verify PACKAGE [--public-key PUB]\n"
    "       vrx-package show PACKAGE\n"
    "\n"
    "keygen  makes a minisign key pair; the secret key is not encrypted: keep it safe.\n"
    "create  signs a package of an Intel HEX image (valid, its data in address order\n"
    "        from 0x00220000). UNITS: 0xA008 (any hardware revision), 0xA108:0-1, 0xA116:2.\n"
    "verify  checks a package as VRX Updater does: with PUB, or with the keys this\n"
    "        build trusts.\n"
    "show    prints what a package's manifest says, and who signed it.\n";

// The options of a command: each `--name VALUE`, repeatable ones kept in order,
// and the words that are no option.
struct Options
{
    std::multimap<std::string, std::string> values;
    std::vector<std::string> words;

    // Tells an option that was not given (nullopt) from one given an empty value: `--notes ""`
    // yields an empty string.
    std::optional<std::string> One (const std::string& name) const
    {
        const auto found = values.find (name);
        return found == values.end() ? std::nullopt : std::optional<std::string> (found->second);
    }
};

// Checks words against the options the chosen command knows, and returns nullopt after reporting
// the first bad one. Whether required options are present is left to each command's handler.
std::optional<Options> ParseOptions (const std::vector<std::string>& arguments, const std::vector<std::string>& known,
                                     std::ostream& err)
{
    Options options;
    // Starts at 1 because arguments[0] is the command itself.
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];
        // Only a leading "--" marks an option, so a word such as "-x" lands in words, where the
        // handlers' word checks deal with it.
        if (word.rfind ("--", 0) != 0)
        {
            options.words.push_back (word);
            continue;
        }
        if (std::find (known.begin(), known.end(), word) == known.end() || i + 1 == arguments.size())
        {
            err << "vrx-package " << arguments[0] << ": " << (i + 1 == arguments.size() ? "no value for " : "unknown option ")
                << word << " (see vrx-package --help)\n";
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, so a value may itself
        // begin with "--". The increment also keeps the loop from reading it again as an option.
        options.values.emplace (word, arguments[++i]);
    }
    return options;
}

// Reads a whole file as raw bytes, and returns nullopt when it cannot be opened or holds more than
// limit bytes; exactly limit bytes is still accepted. An empty file gives an empty string, so
// callers that need content check for that themselves.
std::optional<std::string> ReadText (const std::string& path, size_t limit)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return std::nullopt;
    std::string text;
    char block[65536];
    // The last read usually comes up short and sets the fail state, yet its bytes count: with
    // 70000 bytes, the first read fills 65536 and the second fails with gcount() at 4464. Testing
    // gcount() as well keeps that tail, and the next pass, with a count of 0, ends the loop.
    while (in.read (block, sizeof block) || in.gcount() > 0)
    {
        text.append (block, size_t (in.gcount()));
        // Checked after each block, so an oversized file is given up early instead of being loaded
        // whole.
        if (text.size() > limit)
            return std::nullopt;
    }
    return text;
}

// Writes a new file (never over an existing one), readable by its owner
// alone when `secret`.
bool WriteNewFile (const std::string& path, const std::string& bytes, bool secret)
{
    // O_EXCL makes open fail if the path exists, which protects an existing key or package. The
    // mode is set at creation, so a secret file is at no moment readable by others.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        // write may take fewer bytes than asked, so the loop resumes at the first byte not yet
        // written.
        const ssize_t n = ::write (fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t (n);
    }
    // Success needs both a clean close, which can report a late write error, and the full byte
    // count. The close comes first so that the descriptor is released even after a short write.
    return ::close (fd) == 0 && done == bytes.size();
}

std::string BaseName (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// "2.0.2.1" or "0x02000201".
std::optional<uint32_t> ParseVersion (const std::string& text)
{
    // Ten characters means exactly eight hex digits after the prefix, which fit a 32-bit word.
    // Anything else beginning with "0x" falls through to the dotted form and is refused there.
    if (text.rfind ("0x", 0) == 0 && text.size() == 10)
    {
        const auto digits = text.substr (2);
        if (digits.find_first_not_of ("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        return uint32_t (std::stoul (digits, nullptr, 16));
    }
    uint32_t word = 0;
    std::stringstream parts (text);
    std::string part;
    int count = 0;
    while (std::getline (parts, part, '.'))
    {
        // The order matters: the digit and length checks run before stoi, so it can neither throw
        // nor overflow. Counting here refuses a fifth part before it could shift the first one out
        // of the word.
        if (part.empty() || part.size() > 3 || part.find_first_not_of ("0123456789") != std::string::npos
            || std::stoi (part) > 255 || ++count > 4)
            return std::nullopt;
        word = word << 8 | uint32_t (std::stoi (part));
    }
    // Fewer than four parts, as in "2.0" or an empty text, is no version.
    return count == 4 ? std::optional<uint32_t> (word) : std::nullopt;
}

int Keygen (const Options& options, std::ostream& out, std::ostream& err)
{
    const auto secretPath = options.One ("--secret-key");
    const auto publicPath = options.One ("--public-key");
    if (! secretPath || ! publicPath || ! options.words.empty())
    {
        err << "vrx-package keygen: wants --secret-key KEY and --public-key PUB\n";
        return 2;
    }
    const auto [publicKey, secretKey] = Minisign::GenerateKeyPair();
    // The secret key is written first, so no public key file is left behind for a secret key that
    // could not be saved.
    if (! WriteNewFile (*secretPath, Minisign::SecretKeyText (secretKey), true))
    {
        err << "vrx-package keygen: cannot write " << *secretPath << " (it must not exist yet)\n";
        return 1;
    }
    if (! WriteNewFile (*publicPath, Minisign::PublicKeyText (publicKey), false))
    {
        err << "vrx-package keygen: cannot write " << *publicPath << " (it must not exist yet)\n";
        return 1;
    }
    out << "key " << Minisign::KeyIdText (publicKey.keyId) << ": secret key " << *secretPath << ", public key "
        << *publicPath << "\n";
    return 0;
}

int Create (const Options& options, std::ostream& out, std::ostream& err)
{
    const auto imagePath = options.One ("--image");
    const auto versionText = options.One ("--version");
    const auto secretPath = options.One ("--secret-key");
    const auto outputPath = options.One ("--output");
    if (! imagePath || ! versionText || ! secretPath || ! outputPath || options.values.count ("--fits") == 0
        || ! options.words.empty())
    {
        err << "vrx-package create: wants --image, --fits, --version, --secret-key and --output (see --help)\n";
        return 2;
    }
    const auto version = ParseVersion (*versionText);
    if (! version)
    {
        err << "vrx-package create: --version " << *versionText << " is not A.B.C.D (each 0-255)\n";
        return 2;
    }
    PackageManifest manifest;
    manifest.versionWord = *version;
    // Equal keys in a multimap keep their insertion order, so the manifest lists the units as the
    // command line gave them.
    for (auto [at, end] = options.values.equal_range ("--fits"); at != end; ++at)
    {
        const auto fits = ParseFits (at->second);
        if (! fits)
        {
            err << "vrx-package create: --fits " << at->second << " is not 0xA008, 0xA108:0-1 or 0xA116:2\n";
            return 2;
        }
        manifest.fits.push_back (*fits);
    }
    manifest.notes = options.One ("--notes").value_or ("");
    manifest.imageName = BaseName (*imagePath);
    // Only the base name goes into the package. A name beginning with "manifest.json" is refused
    // too, since the manifest is signed under that file name and the image must not be confused
    // with it.
    if (! IsPlainEntryName (manifest.imageName) || manifest.imageName.rfind ("manifest.json", 0) == 0)
    {
        err << "vrx-package create: the image's name " << manifest.imageName << " cannot go into a package\n";
        return 1;
    }

    const auto imageText = ReadText (*imagePath, PackageManifest::maxImageBytes);
    if (! imageText || imageText->empty())
    {
        err << "vrx-package create: cannot read " << *imagePath << " (or it is larger than 64 MiB)\n";
        return 1;
    }
    std::vector<char> image (imageText->begin(), imageText->end());
    // The image is validated before anything is signed, so a package is not made from a HEX file
    // that HexImage rejects.
    if (const auto hex = HexImage::LoadBytes (image); ! hex->IsValid())
    {
        err << "vrx-package create: " << manifest.imageName << " cannot be installed: " << hex->DescribeProblem() << "\n";
        return 1;
    }
    // Size and hash describe the raw bytes of the HEX file, not the data decoded from it. Both are
    // taken while image still holds those bytes; it is moved into the archive further down.
    manifest.imageBytes = image.size();
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (hash, reinterpret_cast<const unsigned char*> (image.data()), image.size());
    // Two hex digits for each of the 32 hash bytes plus the terminating zero that sodium_bin2hex
    // writes: 65 characters.
    char hex[2 * sizeof hash + 1];
    sodium_bin2hex (hex, sizeof hex, hash, sizeof hash);
    manifest.imageSha256 = hex;

    std::string error;
    const auto secretText = ReadText (*secretPath, 4096);
    // Parsing is skipped when the file could not be read; error is then still empty, so the
    // message below picks its own text.
    const auto secretKey = secretText ? Minisign::ParseSecretKey (*secretText, error) : std::nullopt;
    if (! secretKey)
    {
        err << "vrx-package create: " << *secretPath << ": " << (secretText ? error : "cannot be read") << "\n";
        return 1;
    }

    PackageArchive archive;
    // The JSON is made once and stored, and the signature is computed over those same stored
    // bytes. Serialising again after signing could change the text and make the signature fail.
    archive.manifest = ManifestJson (manifest);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch());
    // The last argument is minisign's trusted comment, with its fields separated by tabs. The time
    // is in whole seconds since the Unix epoch.
    const auto signature = Minisign::Sign (*secretKey, reinterpret_cast<const uint8_t*> (archive.manifest.data()),
                                           archive.manifest.size(),
                                           "timestamp:" + std::to_string (seconds.count()) + "\tfile:manifest.json\thashed");
    archive.signature = Minisign::SignatureText (signature, "signature from vrx-package secret key");
    archive.imageName = manifest.imageName;
    archive.image = std::move (image);
    const auto package = WritePackageArchive (archive);
    if (! WriteNewFile (*outputPath, std::string (package.begin(), package.end()), false))
    {
        err << "vrx-package create: cannot write " << *outputPath << " (it must not exist yet)\n";
        return 1;
    }
    out << BaseName (*outputPath) << ": " << FirmwareVersion::Text (manifest.versionWord) << " for " << manifest.FitsText()
        << ", signed by key " << Minisign::KeyIdText (secretKey->keyId) << "\n";
    return 0;
}

int Verify (const Options& options, std::ostream& out, std::ostream& err)
{
    if (options.words.size() != 1)
    {
        err << "vrx-package verify: wants one PACKAGE\n";
        return 2;
    }
    std::vector<Minisign::PublicKey> keys = TrustedKeys();
    if (const auto publicPath = options.One ("--public-key"))
    {
        std::string error;
        const auto text = ReadText (*publicPath, 4096);
        const auto key = text ? Minisign::ParsePublicKey (*text, error) : std::nullopt;
        if (! key)
        {
            err << "vrx-package verify: " << *publicPath << ": " << (text ? error : "cannot be read") << "\n";
            return 1;
        }
        // The given key replaces the built-in list rather than joining it, so the check is against
        // that key alone.
        keys = { *key };
    }
    const auto opened = OpenPackageFile (options.words[0], keys);
    if (! opened.package)
    {
        err << opened.refusal << "\n";
        return 1;
    }
    const auto& manifest = opened.package->manifest;
    out << BaseName (options.words[0]) << ": signed by key " << opened.package->keyId << "; "
        << FirmwareVersion::Text (manifest.versionWord) << " for " << manifest.FitsText() << "\n";
    return 0;
}

// Prints a package's claims without demanding a trusted signature, so packages signed by unknown
// keys can be inspected as well. Options are refused, as nothing here takes one.
int Show (const Options& options, std::ostream& out, std::ostream& err)
{
    if (options.words.size() != 1 || ! options.values.empty())
    {
        err << "vrx-package show: wants one PACKAGE\n";
        return 2;
    }
    const auto bytes = ReadText (options.words[0], PackageArchive::maxPackageBytes);
    std::string error;
    const auto archive = bytes ? ReadPackageArchive (bytes->data(), bytes->size(), error) : std::nullopt;
    if (! archive)
    {
        err << BaseName (options.words[0]) << " is not a firmware package: " << (bytes ? error : "it cannot be read") << "\n";
        return 1;
    }
    const auto manifest = ParseManifest (archive->manifest, error);
    if (! manifest)
    {
        err << BaseName (options.words[0]) << ": " << error << "\n";
        return 1;
    }
    // A signature that does not parse is no reason to stop: the signer line says so and the rest
    // is still printed.
    const auto signature = Minisign::ParseSignature (archive->signature, error);
    out << "version:  " << FirmwareVersion::Text (manifest->versionWord) << "\n"
        << "fits:     " << manifest->FitsText() << "\n"
        << "image:    " << manifest->imageName << ", " << manifest->imageBytes << " bytes, SHA-256 " << manifest->imageSha256 << "\n"
        << "signer:   " << (signature ? "key " + Minisign::KeyIdText (signature->keyId) : "no readable signature") << "\n"
        << "trusted:  " << (OpenPackage (std::vector<char> (bytes->begin(), bytes->end()), BaseName (options.words[0]), TrustedKeys()).package
                                ? "yes, by this build"
                                : "no (see vrx-package verify)")
        << "\n"
        << "notes:\n" << manifest->notes << (manifest->notes.empty() || manifest->notes.back() == '\n' ? "" : "\n");
    return 0;
}
}

int RunPackageTool (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Help is handled before libsodium starts, so it works without it. With no arguments the same
    // text goes to the error stream and counts as misuse.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")
    {
        (arguments.empty() ? err : out) << help;
        return arguments.empty() ? 2 : 0;
    }
    // libsodium must be initialised before its other functions are used. A return of 1 means it
    // was already started, so only negative values are failures and repeated calls in one process
    // are fine.
    if (sodium_init() < 0)
    {
        err << "vrx-package: libsodium cannot start\n";
        return 1;
    }
    // Lists which options each command accepts; the keys also decide which commands exist. A new
    // command needs an entry here and a branch below, or it would end up in Show.
    const std::map<std::string, std::vector<std::string>> known {
        { "keygen", { "--secret-key", "--public-key" } },
        { "create", { "--image", "--fits", "--version", "--notes", "--secret-key", "--output" } },
        { "verify", { "--public-key" } },
        { "show", {} },
    };
    const auto command = known.find (arguments[0]);
    if (command == known.end())
    {
        err << "vrx-package: unknown command '" << arguments[0] << "' (see vrx-package --help)\n";
        return 2;
    }
    const auto options = ParseOptions (arguments, command->second, err);
    if (! options)
        return 2;
    if (arguments[0] == "keygen")
        return Keygen (*options, out, err);
    if (arguments[0] == "create")
        return Create (*options, out, err);
    if (arguments[0] == "verify")
        return Verify (*options, out, err);
    // The lookup above let through only the four known names, so what remains here is "show".
    return Show (*options, out, err);
}
