// "Open...": the dialog that asks for a HEX file for the next run; the
// engine takes the answer. Refused while a run is under way.

#include "MainPanel/MainComponent.h"

#include "Update/ConsentWords.h"

bool MainComponent::SelectFile()
{
    if (IsUpdatingUnit())
        return false;

    // JUCE's own dialog, used where the desktop offers none, would be laid
    // inside its parent, and this panel is far too small for it: elsewhere
    // than on macOS it gets a window of its own.
   #if JUCE_MAC
    juce::Component* parent = this;
   #else
    juce::Component* parent = nullptr;
   #endif
    fileChooser.reset();
    fileChooser = std::make_unique<juce::FileChooser> ("Select an image for update...", juce::File(), "*.vrxfw;*.hex;*.mcs", true, true, parent);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) {
                                  PanelReport::ForgetDialog();
                                  FileChosen (chooser.getResult().getFullPathName());
                              });

    // JUCE's own dialog is a window of its own: the report says where its
    // buttons and its file name field are.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            PanelReport::DescribeDialog (*dialog);
    return true;
}

void MainComponent::FileChosen (const juce::String& path)
{
    // Read and checked on the engine's thread: a large file holds up no window.
    Do ([file = path.toStdString()] (UpdateEngine& e) { e.ChooseFile (file); });
}

std::vector<std::string> MainComponent::UnitsAwaitingPowerCycle() const
{
    std::vector<std::string> awaiting;
    for (const UnitRecord& unit : shown.units)
        if (const auto found = shown.standings.find (unit.uid); found != shown.standings.end()
                                                                && found->second.kind == UnitStanding::Kind::AwaitingPowerCycle
                                                                && unit.status == ClientStatus::Ok)
            awaiting.push_back (unit.uid);
    return awaiting;
}

bool MainComponent::Reinstall()
{
    const std::vector<std::string> awaiting = UnitsAwaitingPowerCycle();
    if (IsUpdatingUnit() || Mode() != UpdateMode::Standard || awaiting.empty())
        return false;
    const auto consent = ReinstallConsent (awaiting);
    confirmed = { UpdateMode::Standard, {}, true };
    consentQuestion.Ask ({ consent.title, consent.question, "Cancel", consent.confirm });
    return true;
}
