/*
 * Saves a support report by running this same executable as a child process on a worker thread.
 * The dialog's answer starts the work on the message thread; the worker waits for the child and
 * posts a failure back there to be shown. The worker uses only copies and the shared `making`
 * flag, and a weak reference guards each callback that may come after the saver is gone.
 */
#include "Application/SupportReportSaver.h"

#include "CommandLine/SupportReport.h"
#include "MainPanel/PanelReport.h"

namespace
{
// Longer than the report's own wait for slow units (15 s) and its reading of
// the history.
constexpr int reportTimeoutMs = 60 * 1000;
}

SupportReportSaver::~SupportReportSaver()
{
    // Destroying a std::thread that is still joinable ends the process, so the destructor waits
    // here.
    if (maker.joinable())
        maker.join();
}

bool SupportReportSaver::IsMaking() const
{
    return making->load();
}

void SupportReportSaver::Ask (juce::Component* parent)
{
    const auto suggested = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                               .getChildFile (SupportReport::DefaultFileName (juce::Time::getCurrentTime()));
    chooser.reset();
    chooser = std::make_unique<juce::FileChooser> ("Save Support Report", suggested, "*.json", true, false, parent);
    juce::WeakReference<SupportReportSaver> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& answered) {
                              PanelReport::ForgetDialog();
                              // A cancelled dialog answers with an empty File, and then no report
                              // is made.
                              if (self != nullptr && answered.getResult() != juce::File())
                                  self->Make (answered.getResult());
                          });
    // This runs after the launch because the dialog must exist to be found. Only a dialog drawn by
    // JUCE is among these windows; for a native one the loop finds nothing.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            PanelReport::DescribeDialog (*dialog);
}

void SupportReportSaver::Make (const juce::File& file)
{
    // One report at a time: a second asked for meanwhile waits for the first.
    if (maker.joinable())
        maker.join();
    // Set before the thread starts, so IsMaking is already true when this method returns.
    making->store (true);
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::WeakReference<SupportReportSaver> self (this);
    maker = std::thread ([program, file, self, making = making] {
        juce::ChildProcess child;
        // Stays empty when the child exits with 0. For a failure exit the text after the last
        // program prefix is kept: "VRXUpdater: disk full" becomes "disk full".
        juce::String problem;
        if (! child.start (juce::StringArray { program, "report", "--output", file.getFullPathName() },
                           juce::ChildProcess::wantStdErr))
            problem = "The program could not be started.";
        else if (! child.waitForProcessToFinish (reportTimeoutMs))
        {
            child.kill();
            problem = "It took too long.";
        }
        else if (child.getExitCode() != 0)
            problem = child.readAllProcessOutput().trim().fromLastOccurrenceOf ("VRXUpdater: ", false, false);
        making->store (false);
        if (problem.isEmpty())
            return;
        // Message boxes belong to the message thread, and `self` is tested there because the saver
        // may be destroyed before this call runs.
        juce::MessageManager::callAsync ([self, file, problem] {
            if (self != nullptr)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Support Report",
                                                        "The support report could not be saved as " + file.getFileName()
                                                            + ": " + problem);
        });
    });
}
