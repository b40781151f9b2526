// The panel's layout at every stage of a run and after it, as the engine
// shows them: every word, UPDATE with its focus ring, the spinner and the
// bar lie inside the faceplate's frame, clear of the wordmark, the screws
// and each other, and every line is whole or, where it cannot be, says the
// rest in its tooltip and to a screen reader. A picture of each stage is
// kept under the build's screenshots for a person to look at.

#include "MainPanel/MainComponent.h"

#include "LookAndFeel/FocusRing.h"
#include "MainComponentTestAccess.h"
#include "MainPanel/PanelLine.h"
#include "Support/PixelTestSupport.h"
#include "Support/QuietUpdateClient.h"
#include "Update/PowerCycleWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string sleepWarning = UpdateEngine::mayNotStayAwake;
// A reason followed by a long path, put on the version line. The stages that show it are exactly
// those with `everyLineWhole` false, so this is the text that is allowed to be cut.
const std::string notRecorded = std::string (MainComponent::notRecorded)
                              + "cannot make the folder /home/operator/.local/state/VRX Updater";
// The next four strings work in pairs: what went wrong goes on the status line, and what to do
// about it on the message line.
const std::string wentAway = "VRX-A008-0001: the unit went away while it was written.";
const std::string plugBack = "It will start its factory firmware: plug it back in, then press UPDATE.";
const std::string fileFailure = "tiny.hex failed on VRX-A116-0002: the unit did not accept the firmware when finalizing: "
                                "error (00020000).";
const std::string fileAdvice = "It will start its factory firmware: press UPDATE to install 2.0.1 (build 3) on it.";
const std::string interrupted = "The update of VRX-A008-0001 was interrupted on 14 Dec at 18:56. Update it now.";

// One moment of a run: the view to show and how strictly its lines are judged.
struct Stage
{
    // Also the picture's file name, so it must be unique and valid in a path: a second stage of
    // the same name would replace the first one's picture.
    const char* name;
    UpdateView view;
    // False only lifts the ban on cut lines; it does not demand that one is cut.
    bool everyLineWhole;   // no line needs its tooltip
};

// A view with no work going on. The info, device and version lines are marked visible even when
// empty, while status and message are visible only if they have words.
UpdateView Idle (std::string device, std::string status = {}, std::string message = {}, std::string version = {})
{
    UpdateView view;
    view.info = { UpdateEngine::InstalledVersionText(), true };
    view.device = { std::move (device), true };
    view.version = { std::move (version), true };
    // Copied, not moved: a braced list is evaluated from left to right, so `empty()` would
    // otherwise look at a string that may already have been moved from.
    view.status = { status, ! status.empty() };
    view.message = { message, ! message.empty() };
    return view;
}

// Takes the view by value and hands it back changed, so that it can wrap `Idle` directly in the
// table of stages.
UpdateView Offered (UpdateView view)
{
    view.buttonEnabled = view.buttonVisible = true;
    return view;
}

UpdateView NotOffered (UpdateView view)
{
    view.buttonEnabled = view.buttonVisible = false;
    return view;
}

// A view during the writing of one unit: UPDATE is withdrawn, the sleep warning takes the version
// line and the message line is hidden. The bar stands at 0.42 when shown, so it is neither empty
// nor full.
UpdateView AtWork (std::string status, bool busy, bool progress)
{
    UpdateView view = NotOffered (Idle ("VRX-A008-0001", std::move (status), {}, sleepWarning));
    view.busy = busy;
    view.progressVisible = progress;
    view.progress = progress ? 0.42 : 0.0;
    return view;
}

std::vector<Stage> Stages()
{
    // Three names make the longest request, so the message line is tried at its fullest.
    const std::string threeNames = PowerCycleWords::Request ({ "VRX-A008-0001", "VRX-A016-0003", "VRX-A116-0004" },
                                                             PowerCycleWords::Starts::NewFirmware);
    return {
        { "FirstSummary", Offered (Idle ("1 of 2 units needs updating.")), true },
        { "Initialising", AtWork ("Initializing...", true, false), true },
        { "Programming", AtWork ("Programming...", false, true), true },
        { "Finalising", AtWork ("Finalizing...", true, false), true },
        { "Updated", NotOffered (Idle ("3 of 4 units updated.\n", "VRX-A108-0005 is in use by another application.", threeNames)),
          true },
        { "FailureBesideUpdate", Offered (Idle ("1 of 2 units needs updating.", wentAway, plugBack)), true },
        { "LongFileFailure", Offered (Idle ("1 unit needs updating.", fileFailure, fileAdvice)), true },
        { "QuietLineBesideUpdate", Offered (Idle ("1 of 2 units needs updating.", {}, {}, notRecorded)), false },
        { "FourLines", Offered (Idle ("1 of 2 units needs updating.", wentAway, plugBack, notRecorded)), false },
        { "FourLinesLongFailure", Offered (Idle ("1 unit needs updating.", fileFailure, fileAdvice, notRecorded)), false },
        { "Interrupted", Offered (Idle (interrupted)), true },
        { "InterruptedBesideFailure", Offered (Idle (interrupted, wentAway, plugBack)), true },
        { "InterruptedFourLines", Offered (Idle (interrupted, wentAway, plugBack, notRecorded)), false },
        { "UpdatedNotRecorded",
          NotOffered (Idle ("3 of 4 units updated.\n", "VRX-A108-0005 is in use by another application.", threeNames, notRecorded)),
          false },
    };
}

// What a widget draws, in the panel's coordinates: a line's words (its own
// picture, so that a neighbour's words do not count), UPDATE with its ring.
juce::Rectangle<int> Ink (juce::Component& widget)
{
    // Taken at scale 1, so one pixel of the picture is one unit of the panel.
    const auto picture = widget.createComponentSnapshot (widget.getLocalBounds(), true, 1.0f);
    // Ink is told by alpha, not colour, so words of any colour count while the faintest edges of
    // glyphs do not. Adding the position turns local coordinates into the panel's: ink at (10, 4)
    // in a line placed at (6, 102) lies at (16, 106).
    return PixelTest::boundsOfPixels (picture, picture.getBounds(), [] (juce::Colour p) { return p.getAlpha() > 0x60; })
        + widget.getPosition();
}

// A named rectangle in the panel's coordinates; the name serves the failure messages.
struct Drawn
{
    juce::String what;
    juce::Rectangle<int> area;
};

TEST (PanelLayout, EveryStageLiesInsideTheFrameWithNothingOverAnything)
{
    // The frame's one-unit border runs along x 3 and 396, y 3 and 196.
    const juce::Rectangle<int> insideTheFrame { 4, 4, 392, 192 };
    // These parts are painted by the panel and are no child widgets, so their places are written
    // out here and must follow the artwork if it moves.
    const std::vector<Drawn> faceplate { { "wordmark", { 130, 42, 132, 26 } },
                                         { "top-left screw", { 7, 8, 13, 13 } },
                                         { "bottom-left screw", { 7, 182, 13, 13 } },
                                         { "top-right screw", { 382, 8, 13, 13 } },
                                         { "bottom-right screw", { 382, 182, 13, 13 } } };
    const juce::File pictures = juce::File (VRX_SCREENSHOT_DIR).getChildFile ("panel-layout");
    ASSERT_TRUE (pictures.createDirectory());

    for (const Stage& stage : Stages())
    {
        SCOPED_TRACE (stage.name);
        // A new panel for each stage, so nothing shown by the stage before can linger and hide a
        // fault.
        MainComponent panel { QuietUpdateClient::Create };
        MainComponentTestAccess access (panel);
        // Goes straight to the panel, past the worker, so the stage needs no engine in that state.
        access.Show (stage.view);

        // Starting from the faceplate puts the wordmark and screws through the same checks as the
        // widgets.
        std::vector<Drawn> drawn = faceplate;
        for (juce::Label* line : { &access.infoLabel(), &access.deviceLabel(), &access.versionLabel(), &access.statusLabel(),
                                   &access.messageLabel() })
        {
            // A visible line may have no words, as the version line often has none; it would fail
            // the check below that something was drawn.
            if (! line->isVisible() || line->getText().trim().isEmpty())
                continue;
            SCOPED_TRACE (line->getName().toStdString());
            auto* panelLine = dynamic_cast<PanelLine*> (line);
            // An ASSERT leaves the whole test, so the stages after this one are then neither
            // checked nor pictured.
            ASSERT_NE (panelLine, nullptr);
            const auto words = Ink (*line);
            ASSERT_FALSE (words.isEmpty());
            // Glyphs that touch the line's edge are clipped by it.
            EXPECT_TRUE (line->getBounds().reduced (0, 1).contains (words)) << words.toString() << " in " << line->getBounds().toString();
            if (stage.everyLineWhole)
            {
                EXPECT_FALSE (panelLine->IsCut()) << line->getText();
            }
            if (panelLine->IsCut())
            {
                // Trimmed because a device text can end in a line break, as in "3 of 4 units
                // updated.\n". The tooltip may say more after the line's own words.
                EXPECT_TRUE (panelLine->getTooltip().startsWith (line->getText().trim())) << panelLine->getTooltip();
                EXPECT_EQ (panelLine->createAccessibilityHandler()->getHelp(), panelLine->getTooltip());
            }
            drawn.push_back ({ line->getName(), words });
        }
        // Bounds widened by the ring's gap, not ink: the button has no focus here, yet room for
        // its ring must be kept.
        if (access.updateAllButton().isVisible())
            drawn.push_back ({ "UPDATE and its ring", access.updateAllButton().getBounds().expanded (FocusRing::gap) });
        // The whole bounds count, so the result does not depend on which frame the spinner is at.
        if (access.busyAnimation().isVisible())
            drawn.push_back ({ "spinner", access.busyAnimation().getBounds() });
        if (access.progressSlider().isVisible())
            drawn.push_back ({ "progress bar", access.progressSlider().getBounds() });
        if (access.progressLabel().isVisible())
            drawn.push_back ({ "percentage", Ink (access.progressLabel()) });

        // Each pair is compared once, since `j` starts after `i`; the five faceplate entries alone
        // give 10 pairs. Rectangles that merely share an edge do not intersect, so they pass.
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            EXPECT_TRUE (insideTheFrame.contains (drawn[i].area)) << drawn[i].what << " " << drawn[i].area.toString();
            for (size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE (drawn[i].area.intersects (drawn[j].area))
                    << drawn[i].what << " " << drawn[i].area.toString() << " over " << drawn[j].what << " "
                    << drawn[j].area.toString();
        }

        const auto file = pictures.getChildFile (juce::String (stage.name) + ".png");
        // JUCE's FileOutputStream appends to a file that exists, so an old picture must go first
        // or its bytes would stay in front of the new ones.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (PixelTest::snapshot (panel), stream));
    }
}
}

namespace
{
// What is laid out never breaks a version or a UID across lines: their
// spaces and hyphens become ones that do not break; other dashes stay.
TEST (PanelLayout, VersionsAndUidsAreKeptTogether)
{
    const juce::String nbsp = juce::String::charToString (juce::juce_wchar (0x00a0));
    const juce::String nbHyphen = juce::String::charToString (juce::juce_wchar (0x2011));
    // The rows show where the change stops. A hyphen between letters or digits is replaced, even
    // in "Power-cycle", but not one with a space beside it or at the end of the text. Of the
    // spaces, only those before and inside "(build 3)" change; the ones around "to" and "on" can
    // still break.
    const struct
    {
        const char* text;
        juce::String laidOut;
    } rows[] = {
        { "Power-cycle VRX-A008-0001 now.", "Power" + nbHyphen + "cycle VRX" + nbHyphen + "A008" + nbHyphen + "0001 now." },
        { "to 2.0.1 (build 3) on it", "to 2.0.1" + nbsp + "(build" + nbsp + "3) on it" },
        { "a - b, -5, x-", "a - b, -5, x-" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (PanelLine::KeptTogether (row.text), row.laidOut);
    }
}
}
