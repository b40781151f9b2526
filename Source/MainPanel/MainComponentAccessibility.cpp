// The panel as a screen reader reads it: its lines as static text, the
// progress bar with its value, UPDATE as a button, in the order a person
// takes them in: what the program installs, what it found, what it is doing,
// how far it is, what to do next, and the button. The device line's tooltip
// lists the attached units.

#include "MainPanel/MainComponent.h"

#include "MainPanel/AttachedUnitsText.h"
#include "MainPanel/UnitsAtWorkText.h"
#include "MainPanel/PanelLine.h"

namespace
{
// The panel itself is only a frame for its widgets.
class PanelFrameAccessibility final : public juce::AccessibilityHandler
{
public:
    explicit PanelFrameAccessibility (juce::Component& panel)
        : juce::AccessibilityHandler (panel, juce::AccessibilityRole::ignored)
    {
    }
};
}

void MainComponent::SetUpAccessibility()
{
    updateAllButton->setTitle ("Update");
    progressSlider->setTitle ("Progress");
    // The status line says in words what the spinner shows.
    busyAnimation->setAccessible (false);

    const std::initializer_list<juce::Component*> readingOrder { infoLabel.get(), deviceLabel.get(), versionLabel.get(),
                                                                 statusLabel.get(), progressSlider.get(), messageLabel.get(),
                                                                 updateAllButton.get() };
    int order = 0;
    for (juce::Component* widget : readingOrder)
        widget->setExplicitFocusOrder (++order);

    // The device line lies clear of the button: it takes the pointer, for its
    // tooltip, but a click on it moves no keyboard focus.
    deviceLabel->setInterceptsMouseClicks (true, false);
    deviceLabel->setMouseClickGrabsKeyboardFocus (false);
    if (auto* deviceLine = dynamic_cast<PanelLine*> (deviceLabel.get()))
        deviceLine->SetTooltipSource ([this] {
            if (worker == nullptr)
                return juce::String();
            // Side by side, each unit's stage follows the units attached.
            const std::string atWork = UnitsAtWorkText::Describe (shown.view.unitsAtWork);
            const std::string attached = AttachedUnitsText::Describe (Units(), Mode(), shown.standings);
            return juce::String (atWork.empty() ? attached : attached + "\n" + atWork);
        });
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    return std::make_unique<PanelFrameAccessibility> (*this);
}
