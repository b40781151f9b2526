#pragma once

// A diagnostics aid for running the real program without looking at it (an
// end-to-end test, a machine without a screen): when the environment variable
// VRX_UPDATER_PANEL_REPORT names a folder, the panel leaves there, after every
// scan summary and every step of an update that changes what it shows (during
// programming, at each tenth of the progress),
//   panel.txt  what the widgets show, one line each, for example
//                deviceLabel (visible): 1 of 2 units needs updating.
//                statusLabel (hidden): 2 units found.
//                messageLabel (hidden): Power-cycle VRX-A008-0001 to start its new firmware.
//                updateAllButton: enabled, visible
//                updateAllButton on screen: 483 410 98 28
//                progressSlider (visible): 0.42
//                progressLabel (visible): 42 %
//                busyAnimation (hidden)
//                keyboard focus: updateAllButton
//              (the button's place is x, y, width and height on the screen;
//              a label's text, which may be empty, follows ": "; a line end
//              inside a text is written as \n, a backslash as \\; the
//              last line names UPDATE while it has the keyboard focus, and
//              says "elsewhere" otherwise);
//   panel.png  a picture of the whole panel.
// While the program asks a question in a dialog of its own, the folder also
// holds dialog.txt: its title, its description (a question's text), each
// button's name and each text field's text with its centre on the screen,
// for example
//                title: Update under way
//                message: A VRX unit is being updated. ...
//                button 230 410: Keep updating
//                field 300 500: image.mcs
// It is removed when the dialog goes.
// Each file is written beside its final name and then renamed over it, so a
// reader sees either the previous file or the new one, never half of one.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PanelReport final
{
public:
    static constexpr const char* environmentVariable = "VRX_UPDATER_PANEL_REPORT";

    // A report into the folder the variable names; none when it is unset or empty.
    static std::unique_ptr<PanelReport> FromEnvironment();

    explicit PanelReport (const juce::File& folder);

    void Write (juce::Component& panel, const juce::Label& deviceLabel, const juce::Label& statusLabel,
                const juce::Label& messageLabel, const juce::Button& updateAllButton,
                const juce::Slider& progressSlider, const juce::Label& progressLabel,
                const juce::Component& busyAnimation) const;

    // Calls `placed` whenever the panel, or a window it lies in, moves, is
    // shown or gets its window: the report gives the button's place on the
    // screen, which the first summary, made before the panel has a window,
    // cannot know yet.
    class PlacementWatcher final : public juce::ComponentMovementWatcher
    {
    public:
        PlacementWatcher (juce::Component& panel, std::function<void()> placed);

        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override;
        void componentVisibilityChanged() override;

    private:
        std::function<void()> placed;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlacementWatcher)
    };

    // dialog.txt for the dialog shown now, and its removal; nothing when no
    // report was asked for.
    static void DescribeDialog (const juce::Component& dialog);
    static void ForgetDialog();

private:
    static juce::String Describe (const juce::Label& deviceLabel, const juce::Label& statusLabel,
                                  const juce::Label& messageLabel, const juce::Button& updateAllButton,
                                  const juce::Slider& progressSlider, const juce::Label& progressLabel,
                                  const juce::Component& busyAnimation);

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelReport)
};
