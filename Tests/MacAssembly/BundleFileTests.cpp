// The property lists the macOS bundle is made from, and the macOS build's
// CMake, checked where no Mac can build them. Each plist is one well-formed
// plist whose dictionary holds the keys macOS needs, each key once with a
// value. The entitlements claim the app's identifier and team, which macOS
// matches against the provisioning profile, and let the app open the VRX
// driver's user client. The CMake files the Mac build includes are configured
// here for Darwin (a configure-only run, which needs no SDK): their defaults,
// the signing settings they refuse and the single-architecture library they
// refuse.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// The top dictionary of a plist, key by key; empty with a failure when the
// text is no well-formed plist of one dictionary.
struct PropertyList
{
    explicit PropertyList (const juce::File& file)
    {
        juce::XmlDocument parser { file };
        document = parser.getDocumentElement();
        if (document == nullptr)
        {
            problem = "not well-formed: " + parser.getLastParseError().toStdString();
            return;
        }
        if (! document->hasTagName ("plist") || document->getStringAttribute ("version") != "1.0"
            || document->getNumChildElements() != 1 || ! document->getChildElement (0)->hasTagName ("dict"))
        {
            problem = "not a plist of one dictionary";
            return;
        }
        const juce::XmlElement& dict = *document->getChildElement (0);
        for (int i = 0; i < dict.getNumChildElements(); i += 2)
        {
            const juce::XmlElement* key = dict.getChildElement (i);
            const juce::XmlElement* value = dict.getChildElement (i + 1);
            if (! key->hasTagName ("key") || value == nullptr || value->hasTagName ("key"))
            {
                problem = "a key without its value at entry " + std::to_string (i / 2);
                return;
            }
            if (! entries.emplace (key->getAllSubText().toStdString(), value).second)
                problem = "the key " + key->getAllSubText().toStdString() + " twice";
        }
    }

    explicit PropertyList (const char* path) : PropertyList (juce::File (juce::String (path))) {}

    std::string Text (const std::string& key) const
    {
        const auto found = entries.find (key);
        return found != entries.end() && found->second->hasTagName ("string") ? found->second->getAllSubText().toStdString() : "";
    }

    std::unique_ptr<juce::XmlElement> document;
    std::map<std::string, const juce::XmlElement*> entries;
    std::string problem;
};

TEST (BundleFiles, TheInfoPlistHoldsWhatTheBundleNeeds)
{
    const PropertyList info (VRX_INFO_PLIST);
    ASSERT_EQ (info.problem, "");
    for (const char* key : { "CFBundleExecutable", "CFBundleIdentifier", "CFBundleName", "CFBundleShortVersionString",
                             "CFBundleVersion", "LSMinimumSystemVersion", "NSPrincipalClass" })
        EXPECT_NE (info.Text (key), "") << key;
    EXPECT_EQ (info.Text ("CFBundlePackageType"), "APPL");
}

// Made as the signing build makes them, for a sample team.
TEST (BundleFiles, TheEntitlementsNameTheAppItsTeamAndTheDriversUserClient)
{
    const PropertyList entitlements (VRX_SAMPLE_TEAM_ENTITLEMENTS);
    ASSERT_EQ (entitlements.problem, "");
    EXPECT_EQ (entitlements.entries.size(), 3u);
    EXPECT_EQ (entitlements.Text ("com.apple.application-identifier"), std::string (VRX_SAMPLE_TEAM) + "." + VRX_BUNDLE_ID);
    EXPECT_EQ (entitlements.Text ("com.apple.developer.team-identifier"), VRX_SAMPLE_TEAM);
    const auto access = entitlements.entries.find ("com.apple.developer.driverkit.userclient-access");
    ASSERT_NE (access, entitlements.entries.end());
    const juce::XmlElement& drivers = *access->second;
    ASSERT_TRUE (drivers.hasTagName ("array"));
    ASSERT_EQ (drivers.getNumChildElements(), 1);
    EXPECT_TRUE (drivers.getChildElement (0)->hasTagName ("string"));
    EXPECT_EQ (drivers.getChildElement (0)->getAllSubText(), VRX_DRIVER_BUNDLE_ID);
}

// A project of the Mac build's own CMake files, configured (never built) in a
// folder of its own under /tmp, removed at the end. Its Info.plist is made
// from Info.plist.in as CMake makes a bundle's, from the MACOSX_BUNDLE_*
// values and every other variable.
class MacConfiguration : public ::testing::Test
{
protected:
    MacConfiguration() : folder (MakeFolder())
    {
        const juce::String source (VRX_SOURCE_DIR);
        folder.getChildFile ("CMakeLists.txt").replaceWithText (
            "cmake_minimum_required(VERSION 3.22)\n"
            "include(\"" + source + "/cmake/MacDefaults.cmake\")\n"
            "project(MacConfigurationCheck LANGUAGES NONE)\n"
            "include(\"" + source + "/cmake/MacBundle.cmake\")\n"
            "set(MACOSX_BUNDLE_EXECUTABLE_NAME VRXUpdater)\n"
            "set(MACOSX_BUNDLE_GUI_IDENTIFIER \"${VRX_BUNDLE_ID}\")\n"
            "set(MACOSX_BUNDLE_BUNDLE_NAME \"VRX Updater\")\n"
            "set(MACOSX_BUNDLE_SHORT_VERSION_STRING 2.0.6)\n"
            "set(MACOSX_BUNDLE_BUNDLE_VERSION 2.0.6)\n"
            "configure_file(\"" + source + "/Source/Application/Info.plist.in\" Info.plist)\n"
            "if(APPLE)\n"
            "    include(\"" + source + "/cmake/MacSigning.cmake\")\n"
            "    vrx_check_signing_settings(signed)\n"
            "    message(STATUS \"signed: ${signed}\")\n"
            "    include(\"" + source + "/cmake/MacUniversalLibraries.cmake\")\n"
            "    add_library(linked UNKNOWN IMPORTED)\n"
            "    set_target_properties(linked PROPERTIES IMPORTED_LOCATION \"${LINKED_LIBRARY}\")\n"
            "    add_library(app_libraries INTERFACE)\n"
            "    target_link_libraries(app_libraries INTERFACE linked)\n"
            "    add_library(app INTERFACE)\n"
            "    target_link_libraries(app INTERFACE $<LINK_ONLY:app_libraries> -framework IOKit)\n"
            "    vrx_require_universal_libraries(app)\n"
            "endif()\n");
        folder.getChildFile ("VRXUpdater.provisionprofile").replaceWithText ("a profile");
        // One object of each Mac architecture, and the two combined: what a
        // package manager installs, and what lipo -create makes of two.
        folder.getChildFile ("f.s").replaceWithText (".text\n.globl _f\n_f:\n    ret\n");
        for (const char* architecture : { "arm64", "x86_64" })
            Run ({ VRX_CLANG, juce::String ("--target=") + architecture + "-apple-macos11", "-c", Path ("f.s"), "-o",
                   Path (juce::String (architecture) + ".o") });
        Run ({ VRX_LIPO, "-create", Path ("arm64.o"), Path ("x86_64.o"), "-output", Path ("universal.o") });
    }

    ~MacConfiguration() override { folder.deleteRecursively(); }

    // A folder of this test's own: the tests of a suite run side by side.
    static juce::File MakeFolder()
    {
        char pattern[] = "/tmp/vrx-mac-configure-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            throw std::runtime_error ("mkdtemp failed");
        return juce::File (pattern);
    }

    juce::String Path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // Runs a command; its output, with its exit code in `exitCode`.
    static std::string Run (const juce::StringArray& command, int* exitCode = nullptr)
    {
        juce::ChildProcess process;
        if (! process.start (command))
        {
            ADD_FAILURE() << "could not start " << command.joinIntoString (" ");
            return {};
        }
        const std::string output = process.readAllProcessOutput().toStdString();
        process.waitForProcessToFinish (60000);
        const int code = int (process.getExitCode());
        if (exitCode != nullptr)
            *exitCode = code;
        else
            EXPECT_EQ (code, 0) << command.joinIntoString (" ") << "\n" << output;
        return output;
    }

    // Configures the project afresh with `options`, for macOS (the SDK's
    // usual name, which no SDK here resolves) or for this system; its
    // output, with its exit code in `exitCode`.
    std::string Configure (const juce::StringArray& options, int& exitCode, bool forMac = true)
    {
        folder.getChildFile ("build").deleteRecursively();
        juce::StringArray command { VRX_CMAKE_COMMAND, "-S", folder.getFullPathName(), "-B", Path ("build"),
                                    "-DVRX_LIPO=" VRX_LIPO };
        if (forMac)
            command.addArray ({ "-DCMAKE_SYSTEM_NAME=Darwin", "-DCMAKE_OSX_SYSROOT=macosx" });
        command.addArray (options);
        return Run (command, &exitCode);
    }

    // A variable of the configured cache; empty when it is not there.
    std::string Cached (const std::string& name) const
    {
        juce::StringArray lines;
        folder.getChildFile ("build/CMakeCache.txt").readLines (lines);
        for (const juce::String& line : lines)
            if (line.startsWith (juce::String (name) + ":"))
                return line.fromFirstOccurrenceOf ("=", false, false).toStdString();
        return {};
    }

    const juce::File folder;
};

// Built on a Mac, the app is universal unless told otherwise, and says the
// oldest macOS it was built for.
TEST_F (MacConfiguration, BuildsForBothArchitecturesAndTheChosenOldestMacOS)
{
    struct Case
    {
        const char* name;
        juce::StringArray options;
        bool forMac;
        const char* architectures;   // cached; empty: not set
        const char* minimumSystem;   // the Info.plist's LSMinimumSystemVersion
    };
    const juce::String universal = "-DLINKED_LIBRARY=" + Path ("universal.o");
    const Case cases[] = {
        { "MacByDefault", { universal }, true, "arm64;x86_64", "11.0" },
        { "OneArchitectureAsked", { "-DCMAKE_OSX_ARCHITECTURES=arm64", universal }, true, "arm64", "11.0" },
        { "NewerMacOS", { "-DCMAKE_OSX_DEPLOYMENT_TARGET=12.3", universal }, true, "arm64;x86_64", "12.3" },
        { "Linux", {}, false, "", "11.0" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        int exitCode = -1;
        const std::string output = Configure (c.options, exitCode, c.forMac);
        ASSERT_EQ (exitCode, 0) << output;
        EXPECT_EQ (Cached ("CMAKE_OSX_ARCHITECTURES"), c.architectures);
        const PropertyList info (folder.getChildFile ("build/Info.plist"));
        ASSERT_EQ (info.problem, "");
        EXPECT_EQ (info.Text ("LSMinimumSystemVersion"), c.minimumSystem);
        EXPECT_EQ (info.Text ("CFBundleIdentifier"), VRX_BUNDLE_ID);
    }
}

// An identity without a team would sign an app that macOS does not launch:
// the configuration stops and says what to give.
TEST_F (MacConfiguration, SigningStopsWithoutATeam)
{
    struct Case
    {
        const char* name;
        juce::StringArray options;
        bool configures;
        const char* said;
    };
    const juce::String identity = "-DVRX_CODESIGN_IDENTITY=Developer ID Application: VRX Units (ABCDE12345)";
    const juce::String profile = "-DVRX_PROVISIONING_PROFILE=" + Path ("VRXUpdater.provisionprofile");
    const Case cases[] = {
        { "NoTeam", { identity, profile }, false, "VRX_TEAM_ID is empty" },
        { "NotATeam", { identity, profile, "-DVRX_TEAM_ID=abcde" }, false, "VRX_TEAM_ID is 'abcde', not a team identifier" },
        { "NoProfile", { identity, "-DVRX_TEAM_ID=ABCDE12345" }, false, "VRX_PROVISIONING_PROFILE names no file" },
        { "Team", { identity, profile, "-DVRX_TEAM_ID=ABCDE12345" }, true, "signed: TRUE" },
        // The development key's secret half is in the repository.
        { "DevelopmentKeyTrusted", { identity, profile, "-DVRX_TEAM_ID=ABCDE12345", "-DVRX_TRUSTS_DEVELOPMENT_KEY=ON" }, false,
          "VRX_TRUSTED_KEYS still trusts the development key" },
        { "NoIdentity", {}, true, "signed: FALSE" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray options { "-DLINKED_LIBRARY=" + Path ("universal.o") };
        options.addArray (c.options);
        int exitCode = -1;
        const std::string output = Configure (options, exitCode);
        EXPECT_EQ (exitCode == 0, c.configures) << output;
        // CMake breaks long messages across lines.
        EXPECT_NE (juce::String (output).replace ("\n", " ").removeCharacters (" ")
                       .indexOf (juce::String (c.said).removeCharacters (" ")), -1) << output;
    }
}

// A library of one architecture would not link into the universal app: the
// configuration stops, naming it and what it lacks.
TEST_F (MacConfiguration, AUniversalBuildRefusesALibraryOfOneArchitecture)
{
    int exitCode = -1;
    std::string output = Configure ({ "-DLINKED_LIBRARY=" + Path ("arm64.o") }, exitCode);
    EXPECT_NE (exitCode, 0);
    const juce::String said = juce::String (output).replace ("\n", " ").removeCharacters (" ");
    EXPECT_NE (said.indexOf ((Path ("arm64.o") + " holds arm64, not x86_64").removeCharacters (" ")), -1) << output;
    EXPECT_NE (said.indexOf ("lipo-create"), -1) << output;

    output = Configure ({ "-DCMAKE_OSX_ARCHITECTURES=arm64", "-DLINKED_LIBRARY=" + Path ("arm64.o") }, exitCode);
    EXPECT_EQ (exitCode, 0) << output;
}
}
