// Test main for tests that use JUCE: GoogleTest inside a JUCE GUI initialiser,
// so that fonts, images and components can be created.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gmock/gmock.h>

int main (int argc, char** argv)
{
    testing::InitGoogleMock (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
