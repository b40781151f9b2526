#include "MainPanel/PanelReport.h"

#include <cstdio>
#include <cstdlib>

namespace
{
juce::String LabelLine (const juce::Label& label)
{
    const auto text = label.getText().replace ("\\", "\\\\").replace ("\r", "\\r").replace ("\n", "\\n");
    return label.getName() + (label.isVisible() ? " (visible): " : " (hidden): ") + text + "\n";
}

// Writes beside the target, then renames over it: rename replaces a file in
// one step, where moving with JUCE would delete the old one first.
template <typename WriteContent>
void Replace (const juce::File& target, WriteContent writeContent)
{
    const auto part = target.getSiblingFile ("." + target.getFileName() + ".part");
    bool written = false;
    {
        part.deleteFile();
        juce::FileOutputStream stream (part);
        written = stream.openedOk() && writeContent (stream);
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }
    if (! written || std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        part.deleteFile();
}
}

std::unique_ptr<PanelReport> PanelReport::FromEnvironment()
{
    const char* path = std::getenv (environmentVariable);
    if (path == nullptr || *path == '\0')
        return nullptr;
    return std::make_unique<PanelReport> (juce::File::getCurrentWorkingDirectory().getChildFile (path));
}

PanelReport::PanelReport (const juce::File& reportFolder) : folder (reportFolder)
{
}

juce::String PanelReport::Describe (const juce::Label& deviceLabel, const juce::Label& statusLabel,
                                    const juce::Label& messageLabel, const juce::Button& updateAllButton)
{
    return LabelLine (deviceLabel) + LabelLine (statusLabel) + LabelLine (messageLabel)
         + "updateAllButton: " + (updateAllButton.isEnabled() ? "enabled" : "disabled")
         + (updateAllButton.isVisible() ? ", visible" : ", hidden") + "\n";
}

void PanelReport::Write (juce::Component& panel, const juce::Label& deviceLabel, const juce::Label& statusLabel,
                         const juce::Label& messageLabel, const juce::Button& updateAllButton) const
{
    if (! folder.createDirectory())
        return;

    // The picture goes first: a reader that sees a new panel.txt finds the
    // picture of the same summary beside it.
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    Replace (folder.getChildFile ("panel.png"), [&] (juce::OutputStream& stream) {
        return juce::PNGImageFormat().writeImageToStream (picture, stream);
    });

    const auto description = Describe (deviceLabel, statusLabel, messageLabel, updateAllButton);
    Replace (folder.getChildFile ("panel.txt"), [&] (juce::OutputStream& stream) {
        return stream.writeText (description, false, false, "\n");
    });
}
