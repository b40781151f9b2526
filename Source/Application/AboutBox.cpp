/*
 * Builds the About dialog, fills in its text and closes it. Open creates the window, gives it the
 * component that lays out and paints the content, and registers it with the holder, which deletes
 * it in the end. The close button, Escape and Ctrl+W all lead to closeButtonPressed, which asks
 * the holder for that. The labels and the link share one look-and-feel, made before them and
 * destroyed after them.
 */
#include "Application/AboutBox.h"

#include "Application/ABDestroyer.h"
#include "Application/ApplicationInfo.h"
#include "Artwork.h"
#include "Firmware/FirmwareVersion.h"
#include "Firmware/Package/TrustedKeys.h"
#include "LookAndFeel/FocusRing.h"
#include "MainPanel/PanelReport.h"

#include <cstdio>

namespace
{
const juce::Rectangle<int> logoArea { 128, 0, 144, 144 };
const juce::Rectangle<int> titleArea { 104, 144, 200, 30 };
const juce::Colour background { 0xbf000000 };
const juce::Colour linkColour { 0xff00b7ff };

// "<product> <version>" and the notice of our own: two lines.
const char* const notice = "VRX Updater installs the firmware it carries on VRX units.\n"
                           "Copyright 2026 the VRX Updater developers. All rights reserved.";

// The caller owns the label through the returned pointer; `parent` only shows it. The label does
// not own `lookAndFeel` and must be detached before that goes.
std::unique_ptr<juce::Label> MakeLabel (juce::Component& parent, const char* name, const char* text, float height,
                                        juce::Justification justification, juce::LookAndFeel& lookAndFeel)
{
    auto label = std::make_unique<juce::Label> (name, text);
    parent.addAndMakeVisible (*label);
    label->setFont (juce::Font (juce::FontOptions (height, juce::Font::plain)));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setLookAndFeel (&lookAndFeel);
    label->setMouseClickGrabsKeyboardFocus (false);
    return label;
}
}

// The product page's link; opening it goes through a replaceable opener.
class AboutBoxComponent::Link final : public juce::HyperlinkButton
{
public:
    Link() : juce::HyperlinkButton (productPage, juce::URL (productPage)) {}

    std::function<void (const juce::URL&)> open = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    // Replaces HyperlinkButton's own handling, which would launch the browser directly. With an
    // empty opener a click does nothing.
    void clicked() override
    {
        if (open)
            open (getURL());
    }
};

AboutBoxComponent::AboutBoxComponent (const juce::Component* panel)
    : lookAndFeel (std::make_unique<VRXStatus_LAF>()), mainPanel (panel)
{
    setName ("AboutBoxComponent");
    // A click on the box outside the link must not hand the link the focus.
    setMouseClickGrabsKeyboardFocus (false);

    appVersionLabel = MakeLabel (*this, "app version", "App Version: <>", 15.0f, juce::Justification::centredLeft, *lookAndFeel);
    firmwareLabel = MakeLabel (*this, "fw version", "FW version: <>", 15.0f, juce::Justification::centred, *lookAndFeel);
    // Whose firmware packages this build installs.
    keysLabel = MakeLabel (*this, "trusted keys", "", 12.0f, juce::Justification::centred, *lookAndFeel);
    keysLabel->setText ("Installs packages signed by key " + juce::String (TrustedKeyIdsText()), juce::dontSendNotification);
    noticeLabel = MakeLabel (*this, "copyright", "copyright info", 12.0f, juce::Justification::centred, *lookAndFeel);
    noticeLabel->setText (notice, juce::dontSendNotification);

    link = std::make_unique<Link>();
    link->setTitle ("Product page");
    addAndMakeVisible (*link);
    link->setTooltip (productPage);
    link->setButtonText (productPage);
    link->setColour (juce::HyperlinkButton::textColourId, linkColour);
    link->setLookAndFeel (lookAndFeel.get());

    const auto png = Artwork::aboutLogoPng();
    logo = juce::ImageCache::getFromMemory (png.bytes, int (png.size));

    appVersionLabel->setText (ApplicationInfo::version, juce::dontSendNotification);
    appVersionLabel->setJustificationType (juce::Justification::centred);

    // Setting the size calls resized() at once, which uses every label and the link, so all of
    // them must exist by now.
    setSize (400, 300);
    startTimer (30);
}

AboutBoxComponent::~AboutBoxComponent()
{
    // Each child lets go of the shared look-and-feel before lookAndFeel is reset below; JUCE
    // asserts in debug builds when one is deleted while components still refer to it.
    appVersionLabel->setLookAndFeel (nullptr);
    firmwareLabel->setLookAndFeel (nullptr);
    keysLabel->setLookAndFeel (nullptr);
    noticeLabel->setLookAndFeel (nullptr);
    link->setLookAndFeel (nullptr);
    logo = {};
    link.reset();
    noticeLabel.reset();
    keysLabel.reset();
    firmwareLabel.reset();
    appVersionLabel.reset();
    lookAndFeel.reset();
    stopTimer();
}

void AboutBoxComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);

    g.setColour (juce::Colours::black);
    if (logo.isValid())
    {
        // The smaller ratio fits the whole logo and keeps its proportions. A 288 by 144 image gets
        // min(0.5, 1.0) = 0.5, so it is drawn 144 by 72 at x = 128, y = 36. The y position counts
        // on logoArea starting at 0.
        const float scale = juce::jmin (float (logoArea.getWidth()) / float (logo.getWidth()),
                                        float (logoArea.getHeight()) / float (logo.getHeight()));
        const float width = float (logo.getWidth()) * scale;
        const float height = float (logo.getHeight()) * scale;
        g.drawImage (logo, { float (logoArea.getX()) + (float (logoArea.getWidth()) - width) / 2.0f,
                             (float (logoArea.getHeight()) - height) / 2.0f, width, height });
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (juce::FontOptions (33.0f, juce::Font::plain)));
    g.drawText ("VRX Updater", titleArea, juce::Justification::centred, true);
}

// Around the link's words, which it centres in its full-width bounds.
void AboutBoxComponent::paintOverChildren (juce::Graphics& g)
{
    if (! link->isShowing() || ! link->hasKeyboardFocus (false))
        return;
    // The ring takes its width from the words, plus 4 pixels on either side: words 150 wide give
    // an area 158 wide, from x = 121 to 279.
    const int wordsWidth = juce::GlyphArrangement::getStringWidthInt (juce::Font (juce::FontOptions (14.0f)), link->getButtonText());
    FocusRing::Draw (g, link->getBounds().withSizeKeepingCentre (wordsWidth + 8, link->getHeight() - 2 * FocusRing::gap));
}

// This component paints the ring, not the link, so it must repaint when the link gains or loses
// the focus, or an old ring could stay visible.
void AboutBoxComponent::focusOfChildComponentChanged (FocusChangeType)
{
    repaint();
}

void AboutBoxComponent::SetLinkOpener (std::function<void (const juce::URL&)> opener)
{
    link->open = std::move (opener);
}

void AboutBoxComponent::resized()
{
    appVersionLabel->setBounds (128, 174, 150, 24);
    firmwareLabel->setBounds (0, 198, 400, 24);
    keysLabel->setBounds (0, 220, 400, 18);
    noticeLabel->setBounds (0, 238, 400, 32);
    link->setBounds (0, 270, 400, 24);
}

// Without a panel the placeholder text stays. Later ticks set the same text again, which a Label
// ignores. snprintf cuts anything beyond 199 characters and still ends the text with a null.
void AboutBoxComponent::timerCallback()
{
    if (mainPanel == nullptr)
        return;
    char text[200];
    std::snprintf (text, sizeof text, "Installs FW version %s", FirmwareVersion::carriedText);
    firmwareLabel->setText (text, juce::dontSendNotification);
}

// Opaque black: the box's own translucent fill reads as the panel's black.
AboutBoxWindow::AboutBoxWindow()
    : juce::DialogWindow (title, juce::Colours::black, true, true)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
}

// The holder deletes the returned window, not the caller. It must have none open at the call,
// because SetAboutWindow only overwrites its pointer.
AboutBoxWindow* AboutBoxWindow::Open (ABDestroyer& holder, const juce::Component* mainPanel)
{
    auto* window = new AboutBoxWindow();
    // Passing true sizes the window to the content, so this has to come before the centring, which
    // uses the window's width and height. The window now owns the component.
    window->setContentOwned (new AboutBoxComponent (mainPanel), true);
    // Over the middle of the main window, where the user looks, rather than
    // wherever the screen's middle is.
    juce::Component* mainWindow = mainPanel != nullptr ? mainPanel->getTopLevelComponent() : nullptr;
    // A top-level component that is not on the desktop is no window to centre on; with null JUCE
    // centres on the screen.
    if (mainWindow != nullptr && ! mainWindow->isOnDesktop())
        mainWindow = nullptr;
    window->centreAroundComponent (mainWindow, window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->owner = &holder;
    holder.SetAboutWindow (window);
    PanelReport::DescribeDialog (*window);
    return window;
}

AboutBoxWindow::~AboutBoxWindow()
{
    // Pairs with DescribeDialog in Open. Being in the destructor, it covers every way the window
    // can be deleted.
    PanelReport::ForgetDialog();
}

// DialogWindow's own Escape only hides the window.
bool AboutBoxWindow::escapeKeyPressed()
{
    closeButtonPressed();   // this window is gone now
    return true;
}

bool AboutBoxWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) || key == juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0))
    {
        closeButtonPressed();   // this window is gone now
        return true;
    }

    // JUCE moves the focus on Tab only from a widget: from the window itself
    // it goes to the first widget that takes it, the link.
    if (key.isKeyCode (juce::KeyPress::tabKey) && hasKeyboardFocus (false))
    {
        // Only the key code was compared, so Shift+Tab gets here too and goes to the same widget.
        if (auto traverser = createKeyboardFocusTraverser())
            if (auto* first = traverser->getDefaultComponent (this))
            {
                first->grabKeyboardFocus();
                return true;
            }
    }
    return juce::DialogWindow::keyPressed (key);
}

// The holder clears its pointer before deleting the window, so none is left dangling there. Until
// Open has set `owner` this does nothing.
void AboutBoxWindow::closeButtonPressed()
{
    // Destroys this very window: nothing may touch it afterwards.
    if (owner != nullptr && owner->GetAboutWindow() != nullptr)
        owner->CloseAboutWindow();
}
