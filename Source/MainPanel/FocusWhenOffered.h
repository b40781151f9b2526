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

    // The user has just chosen something for this window in a pop-up of the
    // program's own (a menu): the pop-up's window took the keyboard focus,
    // and where no window manager hands it back, no window has it now. The
    // widget's window takes it back and the widget has it once offered.
    // Nothing changes while any of the program's widgets or windows has
    // the focus (a dialog the choice opened, say).
    void ReturnAfterPopUp();

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentEnablementChanged (juce::Component&) override;
    void globalFocusChanged (juce::Component* focused) override;

    void TakeFocusIfOffered();

    juce::Component& widget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusWhenOffered)
};
