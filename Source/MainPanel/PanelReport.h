#pragma once

// A diagnostics aid for running the real program without looking at it (an
// end-to-end test, a machine without a screen): when the environment variable
// VRX_UPDATER_PANEL_REPORT names a folder, the panel leaves there, after every
// scan summary,
//   panel.txt  what the summary's widgets show, one line each, for example
//                deviceLabel (visible): 1 of 2 units needs updating.
//                statusLabel (hidden): 2 units found.
//                messageLabel (hidden): Please power-cycle your VRX unit.
//                updateAllButton: enabled, visible
//              (a label's text, which may be empty, follows ": "; a line end
//              inside a text is written as \n, a backslash as \\);
//   panel.png  a picture of the whole panel.
// Each file is written beside its final name and then renamed over it, so a
// reader sees either the previous file or the new one, never half of one.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PanelReport final
{
public:
    static constexpr const char* environmentVariable = "VRX_UPDATER_PANEL_REPORT";

    // A report into the folder the variable names; none when it is unset or empty.
    static std::unique_ptr<PanelReport> FromEnvironment();

    explicit PanelReport (const juce::File& folder);

    void Write (juce::Component& panel, const juce::Label& deviceLabel, const juce::Label& statusLabel,
                const juce::Label& messageLabel, const juce::Button& updateAllButton) const;

private:
    static juce::String Describe (const juce::Label& deviceLabel, const juce::Label& statusLabel,
                                  const juce::Label& messageLabel, const juce::Button& updateAllButton);

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelReport)
};
