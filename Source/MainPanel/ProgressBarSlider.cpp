/*
 * Makes a slider that takes no input and presents it to screen readers as a progress bar. The
 * accessibility handler owns a Value that reads the slider afresh on each query, so no copy of the
 * progress has to be kept up to date. Its text comes from getTextFromValue, which therefore
 * decides the spoken percentage.
 */
#include "MainPanel/ProgressBarSlider.h"

namespace
{
class ProgressBarAccessibility final : public juce::AccessibilityHandler
{
public:
    explicit ProgressBarAccessibility (juce::Slider& bar)
        : juce::AccessibilityHandler (bar, juce::AccessibilityRole::progressBar, {}, { std::make_unique<Value> (bar) })
    {
    }

private:
    class Value final : public juce::AccessibilityValueInterface
    {
    public:
        explicit Value (juce::Slider& barToRead) : bar (barToRead) {}

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return bar.getValue(); }
        void setValue (double) override {}
        juce::String getCurrentValueAsString() const override { return bar.getTextFromValue (bar.getValue()); }
        void setValueAsString (const juce::String&) override {}
        // The step of 0.01 is one percent when the slider runs from 0 to 1.
        AccessibleValueRange getRange() const override { return { { bar.getMinimum(), bar.getMaximum() }, 0.01 }; }

    private:
        juce::Slider& bar;
    };
};
}

ProgressBarSlider::ProgressBarSlider (const juce::String& name) : juce::Slider (name)
{
    // Clicks fall through to the panel, so the bar can never be dragged.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

juce::String ProgressBarSlider::getTextFromValue (double value)
{
    // Clamped before scaling: 0.426 gives "43 %", 1.2 gives "100 %".
    return juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, value) * 100.0)) + " %";
}

std::unique_ptr<juce::AccessibilityHandler> ProgressBarSlider::createAccessibilityHandler()
{
    return std::make_unique<ProgressBarAccessibility> (*this);
}
