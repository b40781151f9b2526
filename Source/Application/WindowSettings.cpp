#include "Application/WindowSettings.h"

#include "Application/ApplicationInfo.h"

#include <cstdlib>

namespace
{
// The stored values are read as the C library reads numbers: text without
// leading digits counts as 0.
int numberIn (const juce::String& text)
{
    return std::atoi (text.toRawUTF8());
}

void centre (juce::ResizableWindow& window)
{
    window.centreWithSize (window.getWidth(), window.getHeight());
}
}

namespace WindowSettings
{
void Configure (juce::ApplicationProperties& settings)
{
    juce::PropertiesFile::Options options;
    options.applicationName = ApplicationInfo::name;
    options.filenameSuffix = ".settings";
    // An absolute folder, so JUCE puts the file in it on every platform.
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("VRXStatus")
                             .getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    settings.setStorageParameters (options);

    // JUCE's reading of a property file takes quadratic time; ours is a few
    // hundred bytes, so a large one is junk and is treated as unreadable: the
    // window starts with the defaults and the next save replaces the file.
    if (const auto file = options.getDefaultFile(); file.getSize() > maxFileSize)
        file.deleteFile();
}

bool Restore (juce::ApplicationProperties& settings, juce::ResizableWindow& window)
{
    auto& file = *settings.getUserSettings();
    bool alwaysOnTop = false;

    // A file of another format is not trusted for any of its values.
    if (numberIn (file.getValue (versionKey)) != ApplicationInfo::versionNumber)
    {
        centre (window);
    }
    else
    {
        const auto state = file.getValue (windowStateKey);

        if (state.isEmpty())
        {
            centre (window);
        }
        else
        {
            alwaysOnTop = numberIn (file.getValue (alwaysOnTopKey)) != 0;
            // A state JUCE rejects leaves the window where it was created.
            window.restoreWindowStateFromString (state);
        }
    }

    window.setAlwaysOnTop (alwaysOnTop);
    return alwaysOnTop;
}

bool OneBlockPerTick (juce::ApplicationProperties& settings)
{
    auto& file = *settings.getUserSettings();
    return numberIn (file.getValue (versionKey)) == ApplicationInfo::versionNumber
           && numberIn (file.getValue (oneBlockPerTickKey)) != 0;
}

bool SideBySide (juce::ApplicationProperties& settings)
{
    auto& file = *settings.getUserSettings();
    return numberIn (file.getValue (versionKey)) == ApplicationInfo::versionNumber
           && numberIn (file.getValue (sideBySideKey)) != 0;
}

void Save (juce::ApplicationProperties& settings, juce::ResizableWindow& window, bool alwaysOnTop, bool oneBlockPerTick,
           bool sideBySide)
{
    auto& file = *settings.getUserSettings();
    // Only our keys are kept: whatever else the file held goes.
    file.clear();
    file.setValue (versionKey, ApplicationInfo::versionNumber);
    file.setValue (windowStateKey, window.getWindowStateAsString());
    file.setValue (alwaysOnTopKey, alwaysOnTop);
    if (oneBlockPerTick)
        file.setValue (oneBlockPerTickKey, 1);
    if (sideBySide)
        file.setValue (sideBySideKey, 1);
}
}
