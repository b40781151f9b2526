#include "Application/TooltipsWhileHovered.h"

TooltipsWhileHovered::TooltipsWhileHovered (juce::Component& watched) : window (watched)
{
    // Every child's enter and exit too: the pointer moves from one to another.
    window.addMouseListener (this, true);
}

TooltipsWhileHovered::~TooltipsWhileHovered()
{
    window.removeMouseListener (this);
}

void TooltipsWhileHovered::mouseEnter (const juce::MouseEvent&)
{
    if (tooltips == nullptr)
        tooltips = std::make_unique<juce::TooltipWindow> (nullptr);
}

void TooltipsWhileHovered::mouseExit (const juce::MouseEvent&)
{
    // Leaving one child for another is no exit from the window; the pointer
    // is over the next one by the time this runs.
    juce::MessageManager::callAsync ([this, alive = juce::Component::SafePointer<juce::Component> (&window)] {
        if (alive != nullptr && ! window.isMouseOver (true))
            tooltips.reset();
    });
}
