// The About box: what it shows, its window, and its life under the main
// window: one at a time, closed by its close button, reopened anew and
// centred, and gone with the main window.

#include "Application/AboutBox.h"
#include "Application/MainWindow.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
template <typename ComponentType>
ComponentType* Child (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*> (child);
    return nullptr;
}

juce::String LabelText (juce::Component& content, const char* name)
{
    auto* label = Child<juce::Label> (content, name);
    return label != nullptr ? label->getText() : juce::String ("(no label " + juce::String (name) + ")");
}

TEST (AboutBox, ShowsTheLogoTheNamesTheVersionsAndTheLink)
{
    ABDestroyer holder;
    juce::Component panel;
    AboutBoxWindow* window = AboutBoxWindow::Open (holder, &panel);
    ASSERT_EQ (holder.GetAboutWindow(), window);

    // A dialog window of the program's, titled, framed by the window system
    // (its title bar with the close button), and opaque: nothing of the
    // window behind shows through it.
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "About VRX Updater");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isOpaque());
    ASSERT_NE (window->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (window->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::dialogWindow);
    EXPECT_EQ (window->getContentComponent()->getBounds(), window->getLocalBounds()) << "no frame of its own drawing";

    auto* content = dynamic_cast<AboutBoxComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getName(), "AboutBoxComponent");
    EXPECT_EQ (content->getBounds().getWidth(), 400);
    EXPECT_EQ (content->getBounds().getHeight(), 300);
    EXPECT_EQ (LabelText (*content, "app version"), "2.0.6");
    EXPECT_EQ (juce::StringArray::fromLines (LabelText (*content, "copyright")).size(), 2);

    // The firmware line comes with the first tick.
    EXPECT_EQ (LabelText (*content, "fw version"), "FW version: <>");
    EXPECT_TRUE (content->isTimerRunning());
    EXPECT_EQ (content->getTimerInterval(), 30);
    content->timerCallback();
    EXPECT_EQ (LabelText (*content, "fw version"), "Installs FW version 2.0.1 (build 3)");

    juce::HyperlinkButton* link = nullptr;
    for (auto* child : content->getChildren())
        if (auto* button = dynamic_cast<juce::HyperlinkButton*> (child))
            link = button;
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getURL().toString (false), AboutBoxComponent::productPage);
    EXPECT_EQ (link->getButtonText(), AboutBoxComponent::productPage);
    EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xff00b7ff));
    EXPECT_TRUE (juce::String (AboutBoxComponent::productPage).startsWith ("https://"));

    // A picture for a person to look at, kept with the build.
    const juce::File folder (VRX_SCREENSHOT_DIR);
    folder.createDirectory();
    const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    juce::FileOutputStream stream (folder.getChildFile ("about-box.png"));
    stream.setPosition (0);
    stream.truncate();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}

// Without the main panel the firmware line keeps its first text.
TEST (AboutBox, WithoutThePanelTheFirmwareLineStays)
{
    ABDestroyer holder;
    AboutBoxWindow* window = AboutBoxWindow::Open (holder, nullptr);
    auto* content = window->getContentComponent();
    static_cast<AboutBoxComponent*> (content)->timerCallback();
    EXPECT_EQ (LabelText (*content, "fw version"), "FW version: <>");
}

// Its close button destroys it and the holder forgets it; the holder closes
// one still open when it goes.
TEST (AboutBox, ClosingDestroysItAndTheHolderForgetsIt)
{
    juce::Component::SafePointer<juce::Component> closed, leftOpen;
    {
        ABDestroyer holder;
        closed = AboutBoxWindow::Open (holder, nullptr);
        dynamic_cast<AboutBoxWindow*> (closed.getComponent())->closeButtonPressed();
        EXPECT_EQ (closed, nullptr);
        EXPECT_EQ (holder.GetAboutWindow(), nullptr);
        holder.CloseAboutWindow();   // nothing left to close

        leftOpen = AboutBoxWindow::Open (holder, nullptr);
    }
    EXPECT_EQ (leftOpen, nullptr);
}

class AboutFromTheMenu : public testing::Test
{
protected:
    VRXUpdaterApplication app;
    TemporaryHome home;
    std::unique_ptr<VRXUpdaterApplication::MainWindow> window = std::make_unique<VRXUpdaterApplication::MainWindow> ("VRX Updater");
};

// Chosen twice: one window, brought to the front. Closed (by the window
// system's close button) and chosen again: a new window, centred on the main
// window again. Quitting with it open takes it away.
TEST_F (AboutFromTheMenu, OneAtATimeNewEachTimeAndGoneWithTheMainWindow)
{
    // Away from the screen's middle, where the box would open by itself.
    window->setTopLeftPosition (60, 80);
    const auto centre = window->getBounds().getCentre();
    window->menuItemSelected (VRXUpdaterApplication::MainWindow::aboutItemId, 0);
    juce::Component::SafePointer<AboutBoxWindow> first (window->GetAboutWindow());
    ASSERT_NE (first, nullptr);
    EXPECT_LE (first->getBounds().getCentre().getDistanceFrom (centre), 1) << first->getBounds().toString();

    first->setTopLeftPosition (10, 10);
    window->toFront (false);
    window->menuItemSelected (VRXUpdaterApplication::MainWindow::aboutItemId, 0);
    EXPECT_EQ (window->GetAboutWindow(), first.getComponent());
    EXPECT_EQ (first->getPosition(), juce::Point<int> (10, 10));

    ASSERT_NE (first->getPeer(), nullptr);
    first->getPeer()->handleUserClosingWindow();
    EXPECT_EQ (first, nullptr);
    window->menuItemSelected (VRXUpdaterApplication::MainWindow::aboutItemId, 0);
    juce::Component::SafePointer<AboutBoxWindow> second (window->GetAboutWindow());
    ASSERT_NE (second, nullptr);
    EXPECT_LE (second->getBounds().getCentre().getDistanceFrom (centre), 1);

    window.reset();
    EXPECT_EQ (second, nullptr);
}
}
