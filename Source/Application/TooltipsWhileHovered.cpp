#include "Application/TooltipsWhileHovered.h"

// The tip on the screen: a window of its own above the others, drawn by the
// look-and-feel as JUCE's tooltips are, that takes no clicks and no keys.
class TooltipsWhileHovered::TipWindow final : public juce::Component
{
public:
    TipWindow()
    {
        setAlwaysOnTop (true);
        setOpaque (true);
    }

    void Present (const juce::String& words, juce::Point<int> at)
    {
        tip = words;
        setTitle (words);
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (at);
        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int> (at, at).expanded (400);
        setBounds (getLookAndFeel().getTooltipBounds (words, at, area));
        if (! isOnDesktop())
            addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary
                          | juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);
        setVisible (true);
        toFront (false);
        repaint();
    }

    const juce::String& Tip() const noexcept { return tip; }

    void paint (juce::Graphics& g) override { getLookAndFeel().drawTooltip (g, tip, getWidth(), getHeight()); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::tooltip);
    }

private:
    juce::String tip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipWindow)
};

TooltipsWhileHovered::TooltipsWhileHovered (juce::Component& watched, Milliseconds waitBeforeTip, Milliseconds tipLasts)
    : window (watched), wait (waitBeforeTip), showFor (tipLasts)
{
    // Every child's events too: the tip is the one of the component under the pointer.
    window.addMouseListener (this, true);
}

TooltipsWhileHovered::~TooltipsWhileHovered()
{
    window.removeMouseListener (this);
}

juce::String TooltipsWhileHovered::ShownTip() const
{
    return tipWindow != nullptr && tipWindow->isVisible() ? tipWindow->Tip() : juce::String();
}

void TooltipsWhileHovered::mouseEnter (const juce::MouseEvent& event) { PointerAt (event); }
void TooltipsWhileHovered::mouseMove (const juce::MouseEvent& event)
{
    // JUCE sends a move where the pointer stands whenever a window comes or
    // goes (the tip's own included): only a pointer that moved asks for a tip.
    if (event.eventComponent != under.getComponent() || event.getScreenPosition() != pointer)
        PointerAt (event);
}

void TooltipsWhileHovered::mouseExit (const juce::MouseEvent&)
{
    // Leaving one child for another is no exit from the window; the pointer
    // is over the next one by the time this runs.
    juce::MessageManager::callAsync ([this, alive = juce::Component::SafePointer<juce::Component> (&window)] {
        if (alive != nullptr && ! window.isMouseOver (true))
            Hide();
    });
}

// A click or the wheel means the user is at work: no tip until the pointer moves again.
void TooltipsWhileHovered::mouseDown (const juce::MouseEvent&) { Hide(); }
void TooltipsWhileHovered::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) { Hide(); }

void TooltipsWhileHovered::PointerAt (const juce::MouseEvent& event)
{
    under = event.eventComponent;
    pointer = event.getScreenPosition();
    if (phase == Phase::Showing)
    {
        // A tip on the screen gives way at once to the next component's.
        const auto tip = TipUnderPointer();
        if (tip.isEmpty())
            Hide();
        else if (tip != tipWindow->Tip())
            Show (tip);
        return;
    }
    phase = Phase::Waiting;
    startTimer (int (wait.count()));
}

void TooltipsWhileHovered::timerCallback()
{
    const auto tip = TipUnderPointer();
    if (phase == Phase::Waiting)
    {
        if (tip.isEmpty())
            Hide();
        else
            Show (tip);
        return;
    }
    shownMs += refreshMs;
    if (tip.isEmpty() || shownMs >= showFor.count() || ! window.isShowing())
        Hide();
    else if (tip != tipWindow->Tip())
        tipWindow->Present (tip, pointer);
}

void TooltipsWhileHovered::Show (const juce::String& tip)
{
    if (tipWindow == nullptr)
        tipWindow = std::make_unique<TipWindow>();
    tipWindow->Present (tip, pointer);
    phase = Phase::Showing;
    shownMs = 0;
    startTimer (refreshMs);
}

void TooltipsWhileHovered::Hide()
{
    stopTimer();
    phase = Phase::Idle;
    shownMs = 0;
    // Off the desktop, so that no window of its own is kept.
    if (tipWindow != nullptr)
    {
        tipWindow->setVisible (false);
        tipWindow->removeFromDesktop();
    }
}

juce::String TooltipsWhileHovered::TipUnderPointer() const
{
    // As JUCE's tooltips: none while the program is in the background, a
    // button is held, or a modal window stands in front.
    auto* component = under.getComponent();
    if (component == nullptr || ! juce::Process::isForegroundProcess()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || component->isCurrentlyBlockedByAnotherModalComponent())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
        return client->getTooltip();
    return {};
}
