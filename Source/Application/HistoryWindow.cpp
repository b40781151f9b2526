#include "Application/HistoryWindow.h"

HistoryWindow::HistoryWindow (const HistoryLog::Contents& journal, std::function<void()> closeWindow)
    : juce::DocumentWindow ("History of updates",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton),
      content (std::make_unique<HistoryList> (journal)),
      close (std::move (closeWindow))
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (content.get(), true);
    setResizable (true, false);
    setResizeLimits (560, 200, 4000, 3000);
    // The window hands the focus on to the list as the window system
    // activates it; with nothing to list it keeps the focus itself, so that
    // its keys still reach it.
    setWantsKeyboardFocus (content->Rows().empty());
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    toFront (true);
}

HistoryWindow::~HistoryWindow()
{
    clearContentComponent();
}

void HistoryWindow::closeButtonPressed()
{
    // Destroys this very window, and `close` with it: it runs from a copy,
    // and nothing may touch the window afterwards.
    if (const auto closeNow = close)
        closeNow();
}

bool HistoryWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) || key == juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0))
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}
