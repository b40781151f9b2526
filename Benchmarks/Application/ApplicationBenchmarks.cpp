// The main window's share of the program's start-up and shut-down: building
// the window with its panel and menu bar, the panel's client and its first
// scan (of no units), restoring its settings and showing it; then saving the
// settings and tearing it down.

#include "Application/AboutBox.h"
#include "Application/MainWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Building and closing together: what one start and quit of the program
// spends on the window.
void BM_OpenAndCloseMainWindow (benchmark::State& state)
{
    VRXUpdaterApplication app;
    for (auto _ : state)
    {
        VRXUpdaterApplication::MainWindow window ("VRX Updater");
        benchmark::DoNotOptimize (window.getPeer());
    }
}
BENCHMARK (BM_OpenAndCloseMainWindow)->Unit (benchmark::kMillisecond);

// The About box from the menu choice to its first frame: the window with its
// content and logo, then one paint of the whole window. Target: <= 100 ms.
void BM_OpenAboutBox (benchmark::State& state)
{
    ABDestroyer holder;
    juce::Component panel;
    for (auto _ : state)
    {
        AboutBoxWindow* window = AboutBoxWindow::Open (holder, &panel);
        benchmark::DoNotOptimize (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f));
        holder.CloseAboutWindow();
    }
}
BENCHMARK (BM_OpenAboutBox)->Unit (benchmark::kMillisecond);

juce::JUCEApplicationBase* createApplication()
{
    return new VRXUpdaterApplication();
}
}

int main (int argc, char** argv)
{
    // Start JUCE as the program does, so that the window system is set up
    // the same way (its X error handlers among it).
    juce::JUCEApplicationBase::createInstance = &createApplication;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The windows read and write their settings in a folder of their own,
    // and their panels' clients look for units there, finding none: a
    // developer's running unit simulator is left alone.
    // Removed on every way out of main.
    struct BenchmarkHome
    {
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("vrx-bench-home-" + juce::Uuid().toString());
        BenchmarkHome() { folder.createDirectory(); }
        ~BenchmarkHome() { folder.deleteRecursively(); }
    } home;
    setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
    setenv ("VRX_UNIT_SOCKET", home.folder.getChildFile ("units.sock").getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
