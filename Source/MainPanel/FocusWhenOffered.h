#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands the keyboard focus to a widget whenever it is offered (shown and
// enabled) while its window holds the focus itself, and whenever its window
// takes the focus while it is offered: a person at the keyboard finds it
// focused without a Tab, after the widget was hidden during a run as well.
// Focus held elsewhere, or by another window, is never taken.
class FocusWhenOffered final : private juce::ComponentListener,
                               private juce::FocusChangeListener
{
public:
    explicit FocusWhenOffered (juce::Component& widget);
    ~FocusWhenOffered() override;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentEnablementChanged (juce::Component&) override;
    void globalFocusChanged (juce::Component* focused) override;

    void TakeFocusIfOffered();

    juce::Component& widget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusWhenOffered)
};
