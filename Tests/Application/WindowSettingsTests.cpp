// Where the main window opens for each kind of settings file, and what it
// writes back when it is destroyed.

#include "Application/ApplicationInfo.h"
#include "Application/MainWindow.h"
#include "Application/WindowSettings.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
enum class Placement
{
    centred,       // centred on the screen at its current size
    stored,        // at the stored place
    whereCreated   // left where JUCE put it when it was created
};

struct SettingsCase
{
    const char* name;
    std::optional<std::vector<std::pair<std::string, std::string>>> stored;  // none: no file
    Placement placement;
    juce::Point<int> storedPlace;
    juce::Point<int> panelSize;
    bool alwaysOnTop;
};

const SettingsCase settingsCases[] {
    { "NoFile", std::nullopt, Placement::centred, {}, { 400, 200 }, false },
    { "OtherVersion",
      { { { "version", "131077" }, { "windowstate", "120 130 400 200" }, { "alwaysOnTop", "1" }, { "colour", "green" } } },
      Placement::centred, {}, { 400, 200 }, false },
    { "VersionNotANumber",
      { { { "version", "v131078" }, { "windowstate", "120 130 400 200" }, { "alwaysOnTop", "1" } } },
      Placement::centred, {}, { 400, 200 }, false },
    { "EmptyWindowState",
      { { { "version", "131078" }, { "windowstate", "" }, { "alwaysOnTop", "1" } } },
      Placement::centred, {}, { 400, 200 }, false },
    { "RejectedWindowState",
      { { { "version", "131078" }, { "windowstate", "abc" }, { "alwaysOnTop", "1" } } },
      Placement::whereCreated, {}, { 400, 200 }, true },
    { "StoredPlaceAndAlwaysOnTop",
      { { { "version", "131078" }, { "windowstate", "120 130 400 200" }, { "alwaysOnTop", "1" } } },
      Placement::stored, { 120, 130 }, { 400, 200 }, true },
    // The window keeps the panel's size, whatever size was stored.
    { "LargerThanThePanel",
      { { { "version", "131078" }, { "windowstate", "100 80 1000 1000" }, { "alwaysOnTop", "0" } } },
      Placement::stored, { 100, 80 }, { 400, 200 }, false },
    { "SmallerThanThePanel",
      { { { "version", "131078" }, { "windowstate", "100 80 100 50" } } },
      Placement::stored, { 100, 80 }, { 400, 200 }, false },
};

void PrintTo (const SettingsCase& settingsCase, std::ostream* out)
{
    *out << settingsCase.name;
}

class WindowSettingsTest : public testing::TestWithParam<SettingsCase>
{
protected:
    VRXUpdaterApplication app;
    TemporaryHome home;
};

juce::Rectangle<int> screenArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

TEST_P (WindowSettingsTest, OpensTheWindowAsTheFileSaysAndWritesItsStateBack)
{
    const auto& param = GetParam();
    if (param.stored)
        home.writeSettings (*param.stored);

    auto window = std::make_unique<VRXUpdaterApplication::MainWindow> ("VRX Updater");
    const auto bounds = window->getBounds();

    const auto* panel = window->getContentComponent();
    EXPECT_EQ (panel->getWidth(), param.panelSize.x);
    EXPECT_EQ (panel->getHeight(), param.panelSize.y);
    EXPECT_EQ (window->isAlwaysOnTop(), param.alwaysOnTop);

    switch (param.placement)
    {
        case Placement::centred:
            EXPECT_NEAR (bounds.getCentreX(), screenArea().getCentreX(), 1) << bounds.toString();
            EXPECT_NEAR (bounds.getCentreY(), screenArea().getCentreY(), 1) << bounds.toString();
            break;
        case Placement::stored:
            EXPECT_EQ (bounds.getPosition(), param.storedPlace) << bounds.toString();
            break;
        case Placement::whereCreated:
            EXPECT_EQ (bounds.getPosition(), juce::Point<int>()) << bounds.toString();
            break;
    }

    window.reset();

    auto written = home.readSettings();
    EXPECT_EQ (written["version"], "131078");
    EXPECT_TRUE (juce::String (written["windowstate"]).startsWith (bounds.toString())) << written["windowstate"];
    EXPECT_EQ (written["alwaysOnTop"], param.alwaysOnTop ? "1" : "0");

    // Only the program's own keys are written back.
    EXPECT_EQ (written.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P (Files, WindowSettingsTest, testing::ValuesIn (settingsCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A file that is not a properties file counts as no file, and is replaced.
TEST (WindowSettings, ReplacesAnUnreadableFile)
{
    VRXUpdaterApplication app;
    TemporaryHome home;
    home.writeSettingsText ("not a properties file");

    auto window = std::make_unique<VRXUpdaterApplication::MainWindow> ("VRX Updater");
    EXPECT_NEAR (window->getBounds().getCentreX(), screenArea().getCentreX(), 1);
    window.reset();

    EXPECT_EQ (home.readSettings()["version"], "131078");
}

// A file over 64 KiB is not read: the window opens as with no file, and the
// file is replaced by the three keys.
TEST (WindowSettings, IgnoresAnOversizedFile)
{
    VRXUpdaterApplication app;
    TemporaryHome home;
    std::vector<std::pair<std::string, std::string>> values {
        { "version", "131078" }, { "windowstate", "120 130 400 200" }, { "alwaysOnTop", "1" } };
    for (int i = 0; i < 2000; ++i)
        values.emplace_back ("junk" + std::to_string (i), "some value of no use");
    home.writeSettings (values);
    ASSERT_GT (home.settingsFile().getSize(), WindowSettings::maxFileSize);

    auto window = std::make_unique<VRXUpdaterApplication::MainWindow> ("VRX Updater");
    EXPECT_NEAR (window->getBounds().getCentreX(), screenArea().getCentreX(), 1);
    EXPECT_FALSE (window->isAlwaysOnTop());
    window.reset();

    const auto written = home.readSettings();
    EXPECT_EQ (written.size(), 3u);
    EXPECT_EQ (written.count ("junk0"), 0u);
}

// The slow programming pace is asked for by hand in the file: read when the
// file is of this format, and kept in it; never written when not asked for.
TEST (WindowSettings, KeepsTheOneBlockPerTickKeyOnlyWhenItWasSet)
{
    VRXUpdaterApplication app;
    for (const bool asked : { true, false })
    {
        SCOPED_TRACE (asked);
        TemporaryHome home;
        juce::ApplicationProperties settings;
        WindowSettings::Configure (settings);
        auto& file = *settings.getUserSettings();
        file.clear();
        file.setValue (WindowSettings::versionKey, ApplicationInfo::versionNumber);
        if (asked)
            file.setValue (WindowSettings::oneBlockPerTickKey, 1);
        EXPECT_EQ (WindowSettings::OneBlockPerTick (settings), asked);

        juce::ResizableWindow window ("w", true);
        WindowSettings::Save (settings, window, false, WindowSettings::OneBlockPerTick (settings));
        EXPECT_EQ (file.containsKey (WindowSettings::oneBlockPerTickKey), asked);

        file.setValue (WindowSettings::versionKey, ApplicationInfo::versionNumber - 1);
        EXPECT_FALSE (WindowSettings::OneBlockPerTick (settings)) << "a file of another format is not trusted";
    }
}
}
