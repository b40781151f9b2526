// The panel's report for tests that run the real program: what it writes
// after each summary and update step, and that it leaves nothing half-written behind.

#include "PanelTestSupport.h"

#include <cstdlib>
#include <cmath>

namespace
{
using namespace PanelTest;

// Runs a real panel with the report folder named in the environment, then checks what it has
// written there. ReportText loads the file afresh at each call, and a missing file gives an empty
// string, which fails the comparison. One panel goes through three scans: a standard one, one for
// a factory reset and one with a unit unplugged. Each scan overwrites the report, so the checks
// must stay between the steps. The picture is compared once, with a snapshot taken while the first
// summary still shows.
juce::String ReportText (const juce::File& folder)
{
    return folder.getChildFile ("panel.txt").loadFileAsString();
}

TEST (PanelReport, DescribesTheSummaryAndPicturesThePanelAfterEveryScan)
{
    PlatformTest::TemporaryFolder temporary;
    const juce::File folder = juce::File (temporary.path).getChildFile ("report");   // made by the panel
    // The first unit's firmware is older than the carried one and the second's equals it, hence "1
    // of 2" below.
    SimulatorHarness daemon ({ Unit ("a008", 0xA008, 1, 0x01000007), Unit ("a116", 0xA116, 2, carried) });

    setenv (PanelReport::environmentVariable, folder.getFullPathName().toRawUTF8(), 1);
    auto panel = BuildPanel();
    unsetenv (PanelReport::environmentVariable);   // read once, when the panel is built
    MainComponentTestAccess access (*panel);

    // The whole text is compared, so an added, missing or reordered line fails. Hidden widgets are
    // listed too, with the text they hold.
    EXPECT_EQ (ReportText (folder), "deviceLabel (visible): 1 of 2 units needs updating.\n"
                                    "statusLabel (hidden): \n"
                                    "messageLabel (hidden): \n"
                                    "updateAllButton: enabled, visible\n"
                                    "updateAllButton on screen: 150 136 98 28\n"
                                    "progressSlider (hidden): 0.00\n"
                                    "progressLabel (hidden): 0 %\n"
                                    "busyAnimation (hidden)\n"
                                    "keyboard focus: elsewhere\n");
    const juce::Image picture = juce::ImageFileFormat::loadFrom (folder.getChildFile ("panel.png"));
    ASSERT_TRUE (picture.isValid());
    const juce::Image panelNow = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    // Equal bounds come first, so that the loops below read the same pixel of both pictures.
    ASSERT_EQ (picture.getBounds(), panelNow.getBounds());
    // PNG keeps colours unpremultiplied: translucent pixels may round by a step.
    const auto near = [] (juce::Colour a, juce::Colour b) {
        // The channels are promoted to int before subtracting, so a difference may go negative
        // without wrapping: red 100 against 102 passes, against 103 fails.
        return std::abs (a.getAlpha() - b.getAlpha()) <= 1 && std::abs (a.getRed() - b.getRed()) <= 2
            && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ASSERT_TRUE (near (picture.getPixelAt (x, y), panelNow.getPixelAt (x, y)))
                << x << ", " << y << ": " << picture.getPixelAt (x, y).toString() << " against "
                << panelNow.getPixelAt (x, y).toString();

    // A summary that shows the status line, with a line end escaped in another.
    access.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess& engine) {
        // The mode is set before the scan, so the summary that follows is already the reset's.
        engine.SetUpdateMode (UpdateMode::FactoryReset);
        engine.client().ScanUnits();
    });
    // With the status line shown the button sits 26 pixels lower, at 162 instead of 136.
    EXPECT_EQ (ReportText (folder), "deviceLabel (visible): VRX-a008 will be restored to factory default.\n"
                                    "statusLabel (visible): 2 units found: choose another in the File menu.\n"
                                    "messageLabel (hidden): \n"
                                    "updateAllButton: enabled, visible\n"
                                    "updateAllButton on screen: 150 162 98 28\n"
                                    "progressSlider (hidden): 0.00\n"
                                    "progressLabel (hidden): 0 %\n"
                                    "busyAnimation (hidden)\n"
                                    "keyboard focus: elsewhere\n");
    // Takes away the outdated unit. The one left already has the carried firmware, so the button
    // is disabled.
    ASSERT_EQ (daemon.Control (ControlCommand::Unplug, "a008"), "");
    access.OnEngine ([] (UpdateEngine&, UpdateEngineTestAccess& engine) {
        engine.SetUpdateMode (UpdateMode::Standard);
        engine.client().ScanUnits();
    });
    // The label's own line end is written as a backslash and an n, which keeps one line for each
    // widget. The hidden status line still holds its old text.
    EXPECT_EQ (ReportText (folder), "deviceLabel (visible): Unit is up to date.\\n\n"
                                    "statusLabel (hidden): 2 units found: choose another in the File menu.\n"
                                    "messageLabel (hidden): \n"
                                    "updateAllButton: disabled, visible\n"
                                    "updateAllButton on screen: 150 136 98 28\n"
                                    "progressSlider (hidden): 0.00\n"
                                    "progressLabel (hidden): 0 %\n"
                                    "busyAnimation (hidden)\n"
                                    "keyboard focus: elsewhere\n");

    // Only the two files: no part written on the way is left.
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), "panel.png panel.txt");
}
}
