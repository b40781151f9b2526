#pragma once

// Points HOME at a fresh, empty folder while it lives, so that the settings
// file of a window built meanwhile is read from and written to that folder.
// The folder's name is unique, since tests run in parallel processes.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TemporaryHome final
{
public:
    using Values = std::map<std::string, std::string>;

    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vrx-home-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previousHome.c_str(), 1);
        Remove();
    }

    // Removes the folder now, for a process about to end without destructors.
    void Remove() const { folder.deleteRecursively(); }

    // Where the program keeps its settings on Linux.
    juce::File settingsFile() const
    {
        return folder.getChildFile (".config/VRXStatus/VRX Updater.settings");
    }

    void writeSettingsText (const juce::String& text) const
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText (text);
    }

    // A properties file as JUCE writes it: one VALUE element per key.
    void writeSettings (const std::vector<std::pair<std::string, std::string>>& values) const
    {
        juce::XmlElement root ("PROPERTIES");
        for (const auto& [key, value] : values)
        {
            auto* element = root.createNewChildElement ("VALUE");
            element->setAttribute ("name", juce::String (key));
            element->setAttribute ("val", juce::String (value));
        }
        writeSettingsText (root.toString());
    }

    // The file's keys and values, read as plain XML; empty when there is no file.
    Values readSettings() const
    {
        Values values;
        if (const auto root = juce::XmlDocument::parse (settingsFile()); root != nullptr && root->hasTagName ("PROPERTIES"))
            for (auto* element : root->getChildWithTagNameIterator ("VALUE"))
                values[element->getStringAttribute ("name").toStdString()] = element->getStringAttribute ("val").toStdString();
        return values;
    }

private:
    juce::File folder;
    std::string previousHome;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
