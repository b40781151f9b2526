// Linked into test programs that build the panel with its real update client:
// for the whole run, VRX_UNIT_SOCKET points into a folder that does not exist,
// so a developer's running unit simulator is never scanned or touched, and
// the client finds no units unless a test starts a simulator of its own.
// Nothing is created here, so nothing is left behind, whichever way the
// program ends (a death test's child ends without tearing its environment
// down). The history of updates (XDG_STATE_HOME) points into the same folder:
// a run the tests make is never written into the developer's own history,
// and what it wrote goes at the end.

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
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vrx-no-units-" + juce::Uuid().toString());
        if (const char* previous = std::getenv ("VRX_UNIT_SOCKET"))
            saved = previous;
        if (const char* previous = std::getenv ("XDG_STATE_HOME"))
            savedState = previous;
        setenv ("VRX_UNIT_SOCKET", folder.getChildFile ("units.sock").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (saved.empty())
            unsetenv ("VRX_UNIT_SOCKET");
        else
            setenv ("VRX_UNIT_SOCKET", saved.c_str(), 1);
        if (savedState.empty())
            unsetenv ("XDG_STATE_HOME");
        else
            setenv ("XDG_STATE_HOME", savedState.c_str(), 1);
        folder.deleteRecursively();
    }

private:
    juce::File folder;
    std::string saved;
    std::string savedState;
};

[[maybe_unused]] testing::Environment* const isolation = testing::AddGlobalTestEnvironment (new IsolatedUnitSocket);
}
