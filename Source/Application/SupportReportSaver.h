#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <thread>

// File > Save Support Report...: a save dialog (default name "VRX Updater
// report YYYY-MM-DD.json"), then the program itself run as
// `VRXUpdater report --output FILE`, so that the window's report is the
// command line's, made the same way from the same units and history. The
// report is made on a thread of its own: the window goes on meanwhile (the
// report waits for slow units as the command line does). A report that could
// not be written is said in a message box.
class SupportReportSaver final
{
public:
    SupportReportSaver() = default;
    // Waits for a report being made (it ends within the command's own wait).
    ~SupportReportSaver();

    // Opens the dialog; `parent` as for the Open... dialog (null: a window of its own).
    void Ask (juce::Component* parent);

    // True while a report is being made.
    bool IsMaking() const;

private:
    void Make (const juce::File& file);

    std::unique_ptr<juce::FileChooser> chooser;   // the last one, kept until replaced
    std::thread maker;
    std::shared_ptr<std::atomic<bool>> making = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SupportReportSaver)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SupportReportSaver)
};
