#include "MainPanel/FocusWhenOffered.h"

FocusWhenOffered::FocusWhenOffered (juce::Component& widgetToFocus) : widget (widgetToFocus)
{
    widget.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusWhenOffered::~FocusWhenOffered()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    widget.removeComponentListener (this);
}

void FocusWhenOffered::componentVisibilityChanged (juce::Component&)
{
    TakeFocusIfOffered();
}

void FocusWhenOffered::componentEnablementChanged (juce::Component&)
{
    TakeFocusIfOffered();
}

void FocusWhenOffered::globalFocusChanged (juce::Component*)
{
    TakeFocusIfOffered();
}

// JUCE leaves the focus on the window itself when it is activated with
// nothing focused in it, and when a focused widget is hidden or disabled.
void FocusWhenOffered::TakeFocusIfOffered()
{
    if (! widget.isShowing() || ! widget.isEnabled() || widget.hasKeyboardFocus (false))
        return;
    auto* window = widget.getTopLevelComponent();
    if (window != nullptr && window != &widget && juce::Component::getCurrentlyFocusedComponent() == window)
        widget.grabKeyboardFocus();
}
