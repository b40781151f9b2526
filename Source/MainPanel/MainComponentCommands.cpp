// The File menu's commands as the panel carries them out: choosing a HEX file
// for the next run, and the TB3-upgrade and factory-reset modes. None of them
// changes the mode or the image of a run under way.

#include "MainPanel/MainComponent.h"

#include "Firmware/FirmwareVersion.h"

#include <cstdio>

bool MainComponent::SelectFile()
{
    if (engineState != EngineState::Idle)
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
    fileChooser = std::make_unique<juce::FileChooser> ("Select an image for update...", juce::File(), "*.mcs", true, true, parent);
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
    // A cancelled dialog leaves the file chosen before, if any, as it was; a
    // run started meanwhile keeps its image.
    if (path.isEmpty() || engineState != EngineState::Idle)
        return;

    // The previous file's stream is closed before the new file is opened.
    fileImage.reset();
    fileImage = HexImage::LoadFile (path.toRawUTF8());
    const juce::String name = juce::File (path).getFileName();

    if (fileImage->IsValid())
    {
        infoLabel->setText ("Installing: " + name, juce::dontSendNotification);
        updateMode = UpdateMode::File;
        ShowScanSummary();
        return;
    }

    // Say what is wrong with the file. The mode stays; a file mode armed by
    // an earlier file has nothing to program now.
    deviceLabel->setText (name + ": " + juce::String (fileImage->DescribeProblem()), juce::dontSendNotification);
    deviceLabel->setVisible (true);
    if (updateMode == UpdateMode::File)
        setUpdateButtonState (false, true);
    ReportPanel();
}

bool MainComponent::SelectTb3Upgrade()
{
    if (! SetUpdateMode (UpdateMode::Tb3Upgrade))
        return false;
    char text[200];
    std::snprintf (text, sizeof text, "TB3 upgrade to: %s", FirmwareVersion::carriedText);
    infoLabel->setText (text, juce::dontSendNotification);
    ShowScanSummary();
    return true;
}

bool MainComponent::SelectFactoryReset()
{
    if (! SetUpdateMode (UpdateMode::FactoryReset))
        return false;
    infoLabel->setText ("Reset to Factory Default", juce::dontSendNotification);
    deviceLabel->setText ({}, juce::dontSendNotification);
    ShowScanSummary();
    return true;
}
