// vrx-package makes what minisign and VRX Updater accept, and refuses an
// image that is not valid HEX in address order.

#include "Firmware/Package/FirmwarePackage.h"
#include "Firmware/Package/PackageArchive.h"
#include "Package/PackageTool.h"
#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace PackageTest;

namespace
{
// Runs the tool in-process with its output captured, and gives each test a new folder that is
// removed with everything in it afterwards.
class PackageToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "vrx-package-XXXXXX";
        // mkdtemp replaces the X's in place, so `pattern` holds the real folder name only after
        // this call.
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all (folder); }

    int Run (std::vector<std::string> arguments)
    {
        // Both streams are emptied first, so a test can compare the exact text of its latest run.
        // Output from an earlier run is gone by then.
        out.str ({});
        err.str ({});
        return RunPackageTool (arguments, out, err);
    }

    std::string Write (const std::string& name, const std::string& text)
    {
        const auto path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the tool or minisign opens it.
        std::ofstream (path, std::ios::binary) << text;
        return path;
    }

    std::string folder;
    std::stringstream out, err;
};

TEST_F (PackageToolTest, CreatesAPackageMinisignAndTheUpdaterAccept)
{
    const auto image = Write ("a008.hex", WholeImageHex::Make (0xA008, 1, 0x02000201, 3000));
    const auto package = folder + "/a008.vrxfw";
    ASSERT_EQ (Run ({ "create", "--image", image, "--fits", "0xA008:0-1", "--fits", "0xA108", "--version", "2.0.2.1",
                      "--notes", "Faster erase.", "--secret-key", VRX_SOURCE_DIR "/Tools/keys/development.key",
                      "--output", package }), 0) << err.str();
    // Each --fits adds one entry, and one without revisions is printed bare. The package is named
    // without its folder.
    EXPECT_EQ (out.str(), "a008.vrxfw: 2.0.2 (build 1) for 0xA008 (revisions 0-1), 0xA108, signed by key 404A443F810D7700\n");

    const auto opened = OpenPackageFile (package, { DevelopmentPublicKey() });
    ASSERT_TRUE (opened.package) << opened.refusal;
    EXPECT_EQ (opened.package->manifest.notes, "Faster erase.");

    // Without --public-key, verify checks against the keys built into the tool, and the
    // development key is accepted here.
    EXPECT_EQ (Run ({ "verify", package }), 0) << err.str();
    EXPECT_EQ (Run ({ "show", package }), 0);
    EXPECT_NE (out.str().find ("version:  2.0.2 (build 1)\n"), std::string::npos) << out.str();

    // minisign itself verifies the manifest's signature.
    std::string error;
    const auto bytes = ReadWhole (package);
    const auto archive = ReadPackageArchive (bytes.data(), bytes.size(), error);
    ASSERT_TRUE (archive) << error;
    // The manifest is written out byte for byte, because the signature covers exactly those bytes.
    // Given no signature file, minisign looks for the message's name plus .minisig, hence the
    // second name.
    const auto manifest = Write ("manifest.json", archive->manifest);
    Write ("manifest.json.minisig", archive->signature);
    const std::string command = "minisign -V -q -p '" VRX_SOURCE_DIR "/Tools/keys/development.pub' -m '" + manifest + "'";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
}

TEST_F (PackageToolTest, KeysItMakesSignForMinisignAndForItself)
{
    const auto secret = folder + "/maker.key", pub = folder + "/maker.pub";
    ASSERT_EQ (Run ({ "keygen", "--secret-key", secret, "--public-key", pub }), 0) << err.str();
    // A mode such as 0640 would leave a group bit set and fail here.
    EXPECT_EQ (std::filesystem::status (secret).permissions() & std::filesystem::perms::group_all, std::filesystem::perms::none);
    // Never over an existing key.
    EXPECT_EQ (Run ({ "keygen", "--secret-key", secret, "--public-key", folder + "/other.pub" }), 1);

    const auto message = Write ("message.txt", "hello\n");
    // With standard input at /dev/null nobody can type a password, so the key has to work without
    // one. minisign puts the signature in message.txt.minisig, which is read back below.
    const std::string sign = "minisign -S -s '" + secret + "' -m '" + message + "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ (std::system (sign.c_str()), 0) << sign;
    std::string error;
    const auto key = Minisign::ParsePublicKey (ReadWhole (pub), error);
    const auto signature = Minisign::ParseSignature (ReadWhole (message + ".minisig"), error);
    ASSERT_TRUE (key && signature) << error;
    // The length 6 counts the newline but not the literal's NUL, matching the file that was
    // signed.
    EXPECT_TRUE (Minisign::Verify (*key, *signature, reinterpret_cast<const uint8_t*> ("hello\n"), 6));

    // A package signed with it is refused by a build that does not trust it.
    const auto image = Write ("a008.hex", WholeImageHex::Make (0xA008, 1, 0x02000201, 3000));
    ASSERT_EQ (Run ({ "create", "--image", image, "--fits", "0xA008", "--version", "2.0.2.1", "--secret-key", secret,
                      "--output", folder + "/p.vrxfw" }), 0) << err.str();
    EXPECT_EQ (Run ({ "verify", folder + "/p.vrxfw" }), 1);
    EXPECT_EQ (err.str(), "p.vrxfw is not signed by a key VRX Updater trusts (key " + Minisign::KeyIdText (key->keyId) + ").\n");
    // The same file passes once its key is named, which shows that the refusal above was about
    // trust and not about the contents.
    EXPECT_EQ (Run ({ "verify", folder + "/p.vrxfw", "--public-key", pub }), 0) << err.str();
}

TEST_F (PackageToolTest, RefusesAnImageOutOfAddressOrder)
{
    std::string hex = WholeImageHex::Make (0xA008, 1, 0x02000201, 3000);
    // Drop the second data record: a gap.
    const size_t a = hex.find ("\n:", hex.find ("\n:") + 1) + 1;
    hex.erase (a, hex.find ('\n', a) + 1 - a);
    const auto image = Write ("gapped.hex", hex);
    EXPECT_EQ (Run ({ "create", "--image", image, "--fits", "0xA008", "--version", "2.0.2.1", "--secret-key",
                      VRX_SOURCE_DIR "/Tools/keys/development.key", "--output", folder + "/p.vrxfw" }), 1);
    EXPECT_EQ (err.str(), "vrx-package create: gapped.hex cannot be installed: data out of address order on line 3: at 0x00220020 where 0x00220010 is due\n");
    // A refused image must leave no package behind.
    EXPECT_FALSE (std::filesystem::exists (folder + "/p.vrxfw"));
}
}
