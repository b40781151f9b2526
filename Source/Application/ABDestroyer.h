#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AboutBoxWindow;

// Holds the About window while it is open and closes it when the holder goes,
// so that the window never outlives the main window that opened it. The About
// window registers itself here when it is built and closes itself through
// CloseAboutWindow.
class ABDestroyer
{
public:
    ABDestroyer() = default;
    virtual ~ABDestroyer();

    // The open About window, or none.
    AboutBoxWindow* GetAboutWindow() const noexcept { return aboutWindow; }
    void SetAboutWindow (AboutBoxWindow* window) noexcept { aboutWindow = window; }

    // Detaches the open window's look-and-feel, which the window itself owns,
    // destroys the window and forgets it. Callers must not touch the window
    // afterwards: it may be the caller itself.
    void CloseAboutWindow();

private:
    AboutBoxWindow* aboutWindow = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABDestroyer)
};
