// Whether a package fits a unit: packages x units, each installed or refused
// with its words.

#include "Firmware/Package/PackageFit.h"

#include <gtest/gtest.h>

namespace
{
// Sets just the two manifest fields that the verdicts below depend on; the image and the other
// fields keep their defaults.
FirmwarePackage PackageFor (std::vector<PackageFits> fits, uint32_t version)
{
    FirmwarePackage package;
    package.manifest.fits = std::move (fits);
    package.manifest.versionWord = version;
    return package;
}

// The fields are the unit's name, device-id, hardware revision and running version. A version word
// holds one part per byte: 0x02000103 reads as 2.0.1 (build 3), so comparing two words as numbers
// puts the versions in order.
const UnitToFit a008 { "VRX-A008-0001", 0xA008, 1, 0x01000007 };
const UnitToFit a116 { "VRX-A116-0002", 0xA116, 2, 0x02000103 };

TEST (PackageFit, PackagesByUnits)
{
    using Verdict = PackageFit::Verdict;
    struct Case
    {
        const char* name;
        std::vector<PackageFits> fits;
        uint32_t version;
        UnitToFit unit;
        PackageFitOptions options;
        Verdict verdict;
        std::string words;
        // Stays 0 in the refused cases, where it is not compared.
        uint16_t becomes = 0;
    };
    // A nullopt revision set fits any revision; otherwise the unit's own revision must be in the
    // set. The A008 unit also takes a 0xA108 package and then becomes 0xA108, but the A116 unit
    // does not take a 0xA016 one, so the change goes one way. In the options, the first flag
    // allows an older version and the second reinstalls the same one. A unit with no running
    // version has nothing to compare, so even 0x02000102 fits.
    const Case cases[] = {
        { "fits, any revision", { { 0xA008, std::nullopt } }, 0x02000201, a008, {}, Verdict::Fits, "", 0xA008 },
        { "fits, its revision listed", { { 0xA008, std::set<uint16_t> { 0, 1 } } }, 0x02000201, a008, {}, Verdict::Fits, "", 0xA008 },
        { "another device-id", { { 0xA008, std::nullopt } }, 0x02000201, a116, {}, Verdict::OtherDevice,
          "a008.vrxfw fits 0xA008 units; VRX-A116-0002 is an 0xA116 unit." },
        { "another revision", { { 0xA008, std::set<uint16_t> { 2 } } }, 0x02000201, a008, {}, Verdict::OtherRevision,
          "a008.vrxfw fits 0xA008 (revision 2) units; VRX-A008-0001 is an 0xA008 unit of hardware revision 1." },
        { "the TB3 kind it becomes", { { 0xA108, std::set<uint16_t> { 0, 1 } } }, 0x02000201, a008, {}, Verdict::Fits, "", 0xA108 },
        { "the TB3 kind, another revision", { { 0xA108, std::set<uint16_t> { 2 } } }, 0x02000201, a008, {}, Verdict::OtherRevision,
          "a008.vrxfw fits 0xA108 (revision 2) units; VRX-A008-0001 is an 0xA008 unit of hardware revision 1." },
        { "an 0xA1xx unit never becomes another", { { 0xA016, std::nullopt } }, 0x02000201, a116, {}, Verdict::OtherDevice,
          "a008.vrxfw fits 0xA016 units; VRX-A116-0002 is an 0xA116 unit." },
        { "older", { { 0xA116, std::nullopt } }, 0x02000102, a116, {}, Verdict::Older,
          "a008.vrxfw brings 2.0.1 (build 2), older than the 2.0.1 (build 3) VRX-A116-0002 runs." },
        { "older, allowed", { { 0xA116, std::nullopt } }, 0x02000102, a116, { true, false }, Verdict::Fits, "", 0xA116 },
        { "same version", { { 0xA116, std::nullopt } }, 0x02000103, a116, {}, Verdict::UpToDate,
          "VRX-A116-0002 already runs 2.0.1 (build 3)." },
        { "same version, reinstalled", { { 0xA116, std::nullopt } }, 0x02000103, a116, { false, true }, Verdict::Fits, "", 0xA116 },
        { "newer", { { 0xA116, std::nullopt } }, 0x02000201, a116, {}, Verdict::Fits, "", 0xA116 },
        { "a unit left without firmware takes any version", { { 0xA116, std::nullopt } }, 0x02000102,
          UnitToFit { "VRX-A116-0002", 0xA116, 2, std::nullopt }, {}, Verdict::Fits, "", 0xA116 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The file name serves the wording alone: it stays a008.vrxfw even where the package is
        // for 0xA116 units.
        const auto fit = JudgePackageFit (PackageFor (c.fits, c.version), "a008.vrxfw", c.unit, c.options);
        EXPECT_EQ (fit.verdict, c.verdict);
        EXPECT_EQ (fit.words, c.words);
        EXPECT_EQ (fit.Installs(), c.verdict == Verdict::Fits);
        if (fit.Installs())
        {
            EXPECT_EQ (fit.becomes, c.becomes);
        }
    }
}

TEST (PackageFit, ReadsEachFitsValue)
{
    struct Case
    {
        const char* given;   // as --fits takes it
        bool valid;
        std::string text;   // as the manifest's FitsText says it
    };
    // A value is 0x and a 16-bit device-id, optionally followed by a colon and revisions, given as
    // a range or a comma-separated list. Lower-case digits come back in upper case. Refused are a
    // missing 0x, a colon with nothing after it, a range running backwards, a revision that is no
    // number, and 0xA0081, which is 655489 and exceeds 16 bits.
    const Case cases[] = {
        { "0xA008", true, "0xA008" },
        { "0xA108:0-1", true, "0xA108 (revisions 0-1)" },
        { "0xA116:2", true, "0xA116 (revision 2)" },
        { "0xa116:0,2", true, "0xA116 (revisions 0, 2)" },
        { "A008", false, "" },
        { "0xA008:", false, "" },
        { "0xA008:2-1", false, "" },
        { "0xA008:x", false, "" },
        { "0xA0081", false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        const auto fits = ParseFits (c.given);
        // A mismatch here ends the whole test, so later cases do not run.
        ASSERT_EQ (fits.has_value(), c.valid);
        if (fits)
        {
            // FitsText belongs to the manifest, not to a single value, so the parsed value is
            // wrapped in a manifest that holds nothing else.
            PackageManifest manifest;
            manifest.fits = { *fits };
            EXPECT_EQ (manifest.FitsText(), c.text);
        }
    }
}
}
