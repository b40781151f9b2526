#pragma once

#include "LookAndFeel/FilmstripAnimation.h"
#include "LookAndFeel/LightweightFilmstrip_LAF.h"
#include "LookAndFeel/VRXStatus_LAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The main window's content: a fixed 400 x 200 panel with the faceplate
// picture, three centred information lines, the UPDATE button, a busy
// spinner, a progress bar and two status lines. The update engine, the scan
// summary and the file update drive its widgets; only the presentation code
// creates, places and styles them.
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    // Gives the button its pictures again, then enables and shows it as asked.
    void setUpdateButtonState (bool enabled, bool visible);

private:
    void CreateWidgets();
    void SetUpPanelLabel (juce::Label& label);

    // The first information line: the firmware version the program installs.
    static juce::String InstalledVersionText();

    // Declared in this order, so destroyed in the reverse one; the destructor
    // detaches the look-and-feels first, since two labels outlive theirs.
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::Label> messageLabel;
    std::unique_ptr<VRXStatus_LAF> statusLookAndFeel;
    std::unique_ptr<juce::Label> infoLabel;
    std::unique_ptr<juce::Label> deviceLabel;
    std::unique_ptr<juce::Drawable> panelDrawable;
    std::unique_ptr<juce::Drawable> updateNormalImage;
    std::unique_ptr<juce::Drawable> updateHoverImage;
    std::unique_ptr<juce::Drawable> updateDisabledImage;
    std::unique_ptr<juce::DrawableButton> updateAllButton;
    std::unique_ptr<FilmstripAnimation> busyAnimation;
    std::unique_ptr<LightweightFilmstrip_LAF> progressLookAndFeel;
    std::unique_ptr<juce::Slider> progressSlider;
    std::unique_ptr<juce::Label> versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
