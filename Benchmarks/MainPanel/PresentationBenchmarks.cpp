// Painting costs of the main panel: the whole panel (aim: 2 ms or less) and
// one spinner frame (aim: 0.3 ms or less).

#include "MainPanel/MainComponent.h"

#include "Artwork.h"
#include "Support/QuietUpdateClient.h"

#include <benchmark/benchmark.h>

namespace
{
void paintInto (juce::Image& image, juce::Component& component)
{
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
}

// A freshly built panel: faceplate, version line and UPDATE button. Its
// client reports nothing, so no scan summary changes it.
void BM_PaintMainPanel (benchmark::State& state)
{
    MainComponent panel { QuietUpdateClient::Create };
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
        paintInto (image, panel);
}
BENCHMARK (BM_PaintMainPanel)->Unit (benchmark::kMicrosecond);

// The panel during a run: the spinner and the progress bar shown instead of the button.
void BM_PaintMainPanelWhileUpdating (benchmark::State& state)
{
    MainComponent panel { QuietUpdateClient::Create };
    panel.setUpdateButtonState (false, false);
    auto* spinner = [&]() -> FilmstripAnimation*
    {
        for (auto* child : panel.getChildren())
            if (auto* animation = dynamic_cast<FilmstripAnimation*> (child))
                return animation;
        return nullptr;
    }();
    spinner->setVisible (true);

    for (auto* child : panel.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            slider->setVisible (true);
            slider->setValue (0.4, juce::dontSendNotification);
        }

    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    for (auto _ : state)
    {
        spinner->timerCallback();
        paintInto (image, panel);
    }
}
BENCHMARK (BM_PaintMainPanelWhileUpdating)->Unit (benchmark::kMicrosecond);

// One tick of the spinner: the next frame of the strip drawn at 36 x 36.
void BM_PaintSpinnerFrame (benchmark::State& state)
{
    const auto png = Artwork::spinnerPng();
    FilmstripAnimation spinner;
    spinner.setFilmstrip (juce::ImageCache::getFromMemory (png.bytes, (int) png.size), 120);
    spinner.setBounds (0, 0, 36, 36);
    spinner.setVisible (true);

    juce::Image image (juce::Image::ARGB, 36, 36, true);
    for (auto _ : state)
    {
        spinner.timerCallback();
        image.clear (image.getBounds());
        juce::Graphics g (image);
        spinner.paint (g);
    }
}
BENCHMARK (BM_PaintSpinnerFrame)->Unit (benchmark::kMicrosecond);
}
