#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Tooltips for a window, only while the pointer is over it. A tooltip window
// asks the window system where the pointer is many times a second for as
// long as it exists; made when the pointer comes in and let go when it
// leaves, it costs nothing while the window is left alone.
class TooltipsWhileHovered final : private juce::MouseListener
{
public:
    explicit TooltipsWhileHovered (juce::Component& window);
    ~TooltipsWhileHovered() override;

    bool Active() const noexcept { return tooltips != nullptr; }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    juce::Component& window;
    std::unique_ptr<juce::TooltipWindow> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipsWhileHovered)
};
