// Linked into test programs that build the panel with its real update client:
// for the whole run, VRX_UNIT_SOCKET points into a folder that does not exist,
// so a developer's running unit simulator is never scanned or touched, and
// the client finds no units unless a test starts a simulator of its own.
// Nothing is created, so nothing is left behind, whichever way the program
// ends (a death test's child ends without tearing its environment down).

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class IsolatedUnitSocket final : public testing::Environment
{
public:
    void SetUp() override
    {
        const auto nowhere = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("vrx-no-units-" + juce::Uuid().toString())
                                 .getChildFile ("units.sock");
        if (const char* previous = std::getenv ("VRX_UNIT_SOCKET"))
            saved = previous;
        setenv ("VRX_UNIT_SOCKET", nowhere.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (saved.empty())
            unsetenv ("VRX_UNIT_SOCKET");
        else
            setenv ("VRX_UNIT_SOCKET", saved.c_str(), 1);
    }

private:
    std::string saved;
};

[[maybe_unused]] testing::Environment* const isolation = testing::AddGlobalTestEnvironment (new IsolatedUnitSocket);
}
