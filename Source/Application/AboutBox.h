#pragma once

#include "LookAndFeel/VRXStatus_LAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ABDestroyer;

// The About box's content: the logo, "VRX Updater", the application's
// version, the firmware version it installs, a short notice and a link to the
// product page. The firmware line is filled in by the first tick of a 30 ms
// timer, and only while the box knows the main panel.
//
// Only the link takes the keyboard focus, from Tab, and then shows the focus
// ring; it opens on a click, or on Return while it has the focus. A click
// anywhere else moves no focus.
class AboutBoxComponent final : public juce::Component,
                                public juce::Timer
{
public:
    // `mainPanel` is only compared with null, never called.
    explicit AboutBoxComponent (const juce::Component* mainPanel);
    ~AboutBoxComponent() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    // What opening the link does; the web browser unless replaced (tests).
    void SetLinkOpener (std::function<void (const juce::URL&)> opener);

    // The build's VRX_PRODUCT_PAGE setting.
    static constexpr const char* productPage = VRX_PRODUCT_PAGE;

private:
    class Link;

    std::unique_ptr<VRXStatus_LAF> lookAndFeel;
    const juce::Component* mainPanel;
    std::unique_ptr<juce::Label> appVersionLabel;
    std::unique_ptr<juce::Label> firmwareLabel;
    std::unique_ptr<juce::Label> keysLabel;        // the keys whose packages this build trusts
    std::unique_ptr<juce::Label> noticeLabel;
    std::unique_ptr<Link> link;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBoxComponent)
};

// The About box's window: a dialog window of the program with the platform's
// own title bar, "About VRX Updater", and only a close button, opened
// centred on the main window (on the screen when there is none). It does not
// stop the main window. At most one is open: the main window holds it
// through its ABDestroyer base, and closing it destroys it, as Escape and
// Ctrl+W (Cmd+W on macOS) do.
class AboutBoxWindow final : public juce::DialogWindow
{
public:
    static constexpr const char* title = "About VRX Updater";

    // Builds the box, centres it on the window `mainPanel` lies in, shows it
    // and registers it with `holder`.
    static AboutBoxWindow* Open (ABDestroyer& holder, const juce::Component* mainPanel);

    ~AboutBoxWindow() override;

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    AboutBoxWindow();

    ABDestroyer* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBoxWindow)
};
