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
// nothing focused in it, and with nothing at all when a focused widget is
// hidden or disabled while its window stays active. Either way the window's
// keyboard has nowhere to go, and the offered widget takes it. A window that
// is not active keeps its place: the focus is never taken from another
// application's window.
void FocusWhenOffered::TakeFocusIfOffered()
{
    if (! widget.isShowing() || ! widget.isEnabled() || widget.hasKeyboardFocus (false))
        return;
    auto* window = widget.getTopLevelComponent();
    if (window == nullptr || window == &widget)
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const bool windowActive = window->getPeer() != nullptr && window->getPeer()->isFocused();
    if (focused == window || (focused == nullptr && windowActive))
        widget.grabKeyboardFocus();
}

void FocusWhenOffered::ReturnAfterPopUp()
{
    auto* window = widget.getTopLevelComponent();
    if (window == nullptr || window == &widget || ! window->isShowing()
        || juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;
    auto* peer = window->getPeer();
    if (peer == nullptr || peer->isMinimised())
        return;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (juce::ComponentPeer::getPeer (i)->isFocused() && juce::ComponentPeer::getPeer (i) != peer)
            return;
    if (! peer->isFocused())
        window->toFront (true);
    // The widget now, or the window until the widget is offered.
    if (widget.isShowing() && widget.isEnabled())
        widget.grabKeyboardFocus();
    else
        window->grabKeyboardFocus();
}
