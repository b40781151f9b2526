/*
 * Leaves the panel's state, and that of a dialog, as files in a report folder. Write takes a
 * picture of the panel, has Describe turn the widgets into text, and passes each to Replace, which
 * puts the finished file in place. The dialog functions are static and look the folder up through
 * FromEnvironment on each call, so they need no report object from their caller. PlacementWatcher
 * writes nothing itself: it passes changes of the panel's place on to a callback.
 */
#include "MainPanel/PanelReport.h"

#include <cstdio>
#include <cstdlib>

namespace
{
juce::String LabelLine (const juce::Label& label)
{
    // Backslashes are doubled first: done last, this would also double the ones put in for line
    // ends. A text of "a", a line end and "b" comes out as a\nb, so each label keeps to one line
    // of the report.
    const auto text = label.getText().replace ("\\", "\\\\").replace ("\r", "\\r").replace ("\n", "\\n");
    return label.getName() + (label.isVisible() ? " (visible): " : " (hidden): ") + text + "\n";
}

juce::String ScreenBounds (const juce::Component& component)
{
    const auto bounds = component.getScreenBounds();
    return juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " " + juce::String (bounds.getWidth()) + " "
         + juce::String (bounds.getHeight());
}

// Writes beside the target, then renames over it: rename replaces a file in
// one step, where moving with JUCE would delete the old one first.
template <typename WriteContent>
void Replace (const juce::File& target, WriteContent writeContent)
{
    // The part file lies in the target's own folder, so the rename need not cross file systems,
    // which it cannot do. For panel.txt it is .panel.txt.part.
    const auto part = target.getSiblingFile ("." + target.getFileName() + ".part");
    bool written = false;
    {
        // JUCE's output stream appends to a file that exists, so a part left over from an earlier
        // run has to go first.
        part.deleteFile();
        juce::FileOutputStream stream (part);
        written = stream.openedOk() && writeContent (stream);
        // Buffered bytes may fail only when they reach the disk, so the status is read after the
        // flush. The block then ends and closes the stream before the rename.
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }
    // After a failed write or rename only the part is removed; the previous target stays as it
    // was.
    if (! written || std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        part.deleteFile();
}
}

std::unique_ptr<PanelReport> PanelReport::FromEnvironment()
{
    const char* path = std::getenv (environmentVariable);
    if (path == nullptr || *path == '\0')
        return nullptr;
    // A relative path is taken from the working directory; an absolute one is used as it stands.
    return std::make_unique<PanelReport> (juce::File::getCurrentWorkingDirectory().getChildFile (path));
}

PanelReport::PanelReport (const juce::File& reportFolder) : folder (reportFolder)
{
}

juce::String PanelReport::Describe (const juce::Label& deviceLabel, const juce::Label& statusLabel,
                                    const juce::Label& messageLabel, const juce::Button& updateAllButton,
                                    const juce::Slider& progressSlider, const juce::Label& progressLabel,
                                    const juce::Component& busyAnimation)
{
    // A component's own visible flag, not whether it is on the screen: a widget can be "(visible)"
    // while its window is not shown.
    const auto shown = [] (const juce::Component& c) { return c.isVisible() ? juce::String (" (visible)") : juce::String (" (hidden)"); };
    return LabelLine (deviceLabel) + LabelLine (statusLabel) + LabelLine (messageLabel)
         + "updateAllButton: " + (updateAllButton.isEnabled() ? "enabled" : "disabled")
         + (updateAllButton.isVisible() ? ", visible" : ", hidden") + "\n"
         + "updateAllButton on screen: " + ScreenBounds (updateAllButton) + "\n"
         + "progressSlider" + shown (progressSlider) + ": " + juce::String (progressSlider.getValue(), 2) + "\n"
         + LabelLine (progressLabel)
         + "busyAnimation" + shown (busyAnimation) + "\n"
         + "keyboard focus: " + (updateAllButton.hasKeyboardFocus (false) ? "updateAllButton" : "elsewhere") + "\n";
}

void PanelReport::Write (juce::Component& panel, const juce::Label& deviceLabel, const juce::Label& statusLabel,
                         const juce::Label& messageLabel, const juce::Button& updateAllButton,
                         const juce::Slider& progressSlider, const juce::Label& progressLabel,
                         const juce::Component& busyAnimation) const
{
    // Succeeds too when the folder is already there; otherwise no file is written.
    if (! folder.createDirectory())
        return;

    // The picture goes first: a reader that sees a new panel.txt finds the
    // picture of the same summary beside it.
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    Replace (folder.getChildFile ("panel.png"), [&] (juce::OutputStream& stream) {
        return juce::PNGImageFormat().writeImageToStream (picture, stream);
    });

    const auto description = Describe (deviceLabel, statusLabel, messageLabel, updateAllButton, progressSlider, progressLabel,
                                       busyAnimation);
    Replace (folder.getChildFile ("panel.txt"), [&] (juce::OutputStream& stream) {
        return stream.writeText (description, false, false, "\n");
    });
}

namespace
{
// Every button and text field inside `component`, in child order.
void DescribeControls (const juce::Component& component, juce::String& description)
{
    // Buttons and text fields are leaves here; whatever else is showing is searched for controls
    // inside it, at any depth.
    for (const auto* child : component.getChildren())
    {
        // Showing asks more than visible: the parents must be visible too and lie in a window, so
        // the centres are real places on the screen.
        if (! child->isShowing())
            continue;
        const auto centre = child->getScreenBounds().getCentre();
        if (const auto* button = dynamic_cast<const juce::Button*> (child))
            description << "button " << centre.x << " " << centre.y << ": " << button->getButtonText() << "\n";
        else if (const auto* field = dynamic_cast<const juce::TextEditor*> (child))
            description << "field " << centre.x << " " << centre.y << ": " << field->getText() << "\n";
        else
            DescribeControls (*child, description);
    }
}
}

void PanelReport::DescribeDialog (const juce::Component& dialog)
{
    const auto report = FromEnvironment();
    if (report == nullptr || ! report->folder.createDirectory())
        return;

    juce::String description = "title: " + dialog.getName() + "\n";
    // A dialog without a description gets no message line at all, rather than an empty one.
    if (dialog.getDescription().isNotEmpty())
        description += "message: " + dialog.getDescription() + "\n";
    DescribeControls (dialog, description);
    Replace (report->folder.getChildFile ("dialog.txt"), [&] (juce::OutputStream& stream) {
        return stream.writeText (description, false, false, "\n");
    });
}

void PanelReport::ForgetDialog()
{
    if (const auto report = FromEnvironment())
        report->folder.getChildFile ("dialog.txt").deleteFile();
}

PanelReport::PlacementWatcher::PlacementWatcher (juce::Component& panel, std::function<void()> onPlaced)
    : juce::ComponentMovementWatcher (&panel), placed (std::move (onPlaced))
{
}

void PanelReport::PlacementWatcher::componentMovedOrResized (bool, bool)
{
    placed();
}

void PanelReport::PlacementWatcher::componentPeerChanged()
{
    placed();
}

void PanelReport::PlacementWatcher::componentVisibilityChanged()
{
    placed();
}
