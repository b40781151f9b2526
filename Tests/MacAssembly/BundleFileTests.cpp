// The property lists the macOS bundle is made from, checked where no Mac can
// read them: each is one well-formed plist whose dictionary holds the keys
// macOS needs, each key once with a value. The entitlements let the app open
// the VRX driver's user client, named by the driver's bundle identifier.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace
{
// The top dictionary of a plist file, key by key; empty with a failure when
// the file is no well-formed plist of one dictionary.
struct PropertyList
{
    explicit PropertyList (const char* path)
    {
        juce::XmlDocument parser { juce::File (juce::String (path)) };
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

TEST (BundleFiles, TheEntitlementsOpenTheDriversUserClient)
{
    const PropertyList entitlements (VRX_ENTITLEMENTS);
    ASSERT_EQ (entitlements.problem, "");
    ASSERT_EQ (entitlements.entries.size(), 1u);
    const auto access = entitlements.entries.find ("com.apple.developer.driverkit.userclient-access");
    ASSERT_NE (access, entitlements.entries.end());
    const juce::XmlElement& drivers = *access->second;
    ASSERT_TRUE (drivers.hasTagName ("array"));
    ASSERT_EQ (drivers.getNumChildElements(), 1);
    EXPECT_TRUE (drivers.getChildElement (0)->hasTagName ("string"));
    EXPECT_EQ (drivers.getChildElement (0)->getAllSubText(), VRX_DRIVER_BUNDLE_ID);
}
}
