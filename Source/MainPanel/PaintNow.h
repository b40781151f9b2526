#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Puts what has changed in the component's window on the screen now, rather
// than when the message loop next turns: for the moment before a call that
// keeps the message thread (the unit finalising), so that the window shows
// what is going on while it stands still. Nothing for a component without a
// window.
void PaintNow (juce::Component& component);
