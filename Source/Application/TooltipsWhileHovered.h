#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>

// Tooltips for a window, driven by the pointer's own events. JUCE's tooltip
// window asks the window system where the pointer is many times a second for
// as long as it exists, which kept a window the pointer merely rests on awake
// a hundred times a second. Here a tip appears once the pointer has rested
// on a component with a tooltip for `wait`; while it is shown it follows the
// component's words (a line's words change during a run) and it goes after
// `showFor`, on a click or wheel, when the pointer moves to a component
// without a tip, or when it leaves the window. Nothing runs while the
// pointer rests without a tip.
class TooltipsWhileHovered final : private juce::MouseListener, private juce::Timer
{
public:
    using Milliseconds = std::chrono::milliseconds;
    explicit TooltipsWhileHovered (juce::Component& window, Milliseconds wait = Milliseconds (700),
                                   Milliseconds showFor = Milliseconds (10000));
    ~TooltipsWhileHovered() override;

    // The words of the tip on the screen; empty while none is.
    juce::String ShownTip() const;

private:
    class TipWindow;
    enum class Phase
    {
        Idle,      // no tip, nothing waited for
        Waiting,   // the pointer rests: the tip of `under` appears once `wait` has passed
        Showing    // a tip is on the screen, its words looked at again every `refresh`
    };

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;

    void PointerAt (const juce::MouseEvent&);
    void Show (const juce::String& tip);
    void Hide();
    juce::String TipUnderPointer() const;

    juce::Component& window;
    const Milliseconds wait, showFor;
    static constexpr int refreshMs = 250;
    juce::Component::SafePointer<juce::Component> under;
    juce::Point<int> pointer;   // on the screen, where the last event had it
    Phase phase = Phase::Idle;
    int shownMs = 0;
    std::unique_ptr<TipWindow> tipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipsWhileHovered)
};
