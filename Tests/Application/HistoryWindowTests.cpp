// File > History...: opened by its command (Ctrl+H in the main window) over
// a prepared journal, its rows newest first in local time, each read by a
// screen reader as one sentence, the warnings under the list; the list has
// the keyboard focus, the arrows move through it, Escape and Ctrl+W close
// the window; an empty journal says so; the window goes with the main one.

#include "Application/HistoryWindow.h"
#include "Application/MainWindow.h"

#include "History/HistoryLog.h"
#include "TemporaryHome.h"
#include "Support/MessageLoop.h"
#include "Support/SampleJournal.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using MessageLoop::Deliver;

// A folder of the test's own, removed when the test ends, after everything
// that may write into it.
struct OwnFolder
{
    ~OwnFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vrx-history-window-" + juce::Uuid().toString());
};

class HistoryWindowTest : public testing::Test
{
protected:
    HistoryWindowTest()
    {
        window->getPeer()->handleFocusGain();
        Deliver();
    }

    ~HistoryWindowTest() override
    {
        window.reset();
        Deliver();
    }

    void WriteJournal (const std::string& text)
    {
        const juce::File journal = HistoryLog::DefaultFile();
        ASSERT_TRUE (journal.getFullPathName().startsWith (own.folder.getFullPathName())) << journal.getFullPathName();
        ASSERT_TRUE (journal.getParentDirectory().createDirectory());
        ASSERT_TRUE (journal.replaceWithText (text));
    }

    static HistoryWindow* Shown()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* history = dynamic_cast<HistoryWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return history;
        return nullptr;
    }

    // Ctrl+H as the window system delivers it to the main window; the
    // History window then activated as the window system activates it.
    HistoryWindow* Open()
    {
        window->getPeer()->handleKeyPress (juce::KeyPress ('h', juce::ModifierKeys::commandModifier, 0));
        Deliver();
        auto* history = Shown();
        if (history != nullptr)
        {
            history->getPeer()->handleFocusGain();
            Deliver();
        }
        return history;
    }

    static void Press (HistoryWindow& history, const juce::KeyPress& key)
    {
        history.getPeer()->handleKeyPress (key);
        Deliver();
    }

    OwnFolder own;
    ScopedVariable state { "XDG_STATE_HOME", own.folder.getFullPathName().toStdString() };
    ScopedVariable zone { "TZ", newYorkTime };
    VRXUpdaterApplication app;
    TemporaryHome home;
    std::unique_ptr<VRXUpdaterApplication::MainWindow> window
        = std::make_unique<VRXUpdaterApplication::MainWindow> ("VRX Updater", UnitWorker::Pace::WhenTold);
};

TEST_F (HistoryWindowTest, ListsTheRecordsNewestFirstAsAScreenReaderReadsThem)
{
    WriteJournal (SampleJournal::Text());
    HistoryWindow* history = Open();
    ASSERT_NE (history, nullptr);
    EXPECT_EQ (history->getName(), "History of updates");
    HistoryList& content = history->Content();

    struct Expected
    {
        std::vector<std::string> columns;   // when, mode, unit, firmware, outcome, state, took
        std::string title;
    };
    const Expected expected[] = {
        { { "16 Dec 2026 14:50", "standard", "VRX-e", "1.0.0 (build 7) \xe2\x86\x92 2.0.1 (build 3)", "updated", "did not take (runs 1.0.0 (build 7))", "4.0 s" },
          "16 Dec 2026 14:50, standard, VRX-e, 1.0.0 (build 7) to 2.0.1 (build 3), updated, did not take (runs 1.0.0 (build 7)), took 4.0 s" },
        { { "16 Dec 2026 14:45", "standard", "VRX-d", "1.0.0 (build 7) \xe2\x86\x92 2.0.1 (build 3)", "interrupted", "interrupted", "" },
          "16 Dec 2026 14:45, standard, VRX-d, 1.0.0 (build 7) to 2.0.1 (build 3), interrupted" },
        { { "16 Dec 2026 14:30", "standard", "VRX-c", "2.0.1 (build 3)", "up to date", "", "0.1 s" },
          "16 Dec 2026 14:30, standard, VRX-c, 2.0.1 (build 3), up to date, took 0.1 s" },
        { { "16 Dec 2026 14:30", "file", "VRX-b", "1.0.0 (build 7) \xe2\x86\x92 good.hex", "failed (Error (00400000))", "failed", "1.5 s" },
          "16 Dec 2026 14:30, file, VRX-b, 1.0.0 (build 7) to good.hex, failed (Error (00400000)), took 1.5 s" },
        { { "16 Dec 2026 14:27", "standard", "VRX-a", "1.0.0 (build 7) \xe2\x86\x92 2.0.1 (build 3)", "updated", "verified", "4.0 s" },
          "16 Dec 2026 14:27, standard, VRX-a, 1.0.0 (build 7) to 2.0.1 (build 3), updated, verified, took 4.0 s" },
        { { "1 Jun 2026 08:00", "standard", "VRX-old", "1.0.0 (build 7) \xe2\x86\x92 2.0.1 (build 3)", "updated", "awaiting power-cycle", "4.0 s" },
          "1 Jun 2026 08:00, standard, VRX-old, 1.0.0 (build 7) to 2.0.1 (build 3), updated, awaiting power-cycle, took 4.0 s" },
    };
    // Updates first; the unit a run only examined when asked for.
    const size_t examined = 2;
    ASSERT_EQ (content.Rows().size(), std::size (expected) - 1);
    EXPECT_EQ (content.Rows()[examined].unit, "VRX-b");
    ASSERT_TRUE (content.ExaminedToggle().isVisible());
    EXPECT_EQ (content.ExaminedToggle().getButtonText(), "Show the units a run only examined (1)");
    content.ExaminedToggle().triggerClick();
    Deliver();
    const auto& rows = content.Rows();
    ASSERT_EQ (rows.size(), std::size (expected));

    // The rows as a screen reader finds them: through the list's table.
    auto* list = content.List().getAccessibilityHandler();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getRole(), juce::AccessibilityRole::list);
    EXPECT_EQ (list->getTitle(), "Past updates");
    auto* table = list->getTableInterface();
    ASSERT_NE (table, nullptr);
    ASSERT_EQ (table->getNumRows(), int (std::size (expected)));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (i);
        const HistoryList::Row& row = rows[i];
        const std::vector<std::string> shown { row.time.toStdString(), row.mode.toStdString(), row.unit.toStdString(), row.versions.toStdString(),
                                               row.outcome.toStdString(), row.state.toStdString(), row.took.toStdString() };
        EXPECT_EQ (shown, expected[i].columns);
        const auto* read = table->getRowHandler (int (i));
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getRole(), juce::AccessibilityRole::listItem);
        EXPECT_EQ (read->getTitle().toStdString(), expected[i].title);
        // Whatever a column cannot show, the row's tooltip says.
        EXPECT_EQ (static_cast<juce::ListBoxModel*> (content.List().getListBoxModel())->getTooltipForRow (int (i)).toStdString(),
                   expected[i].title);
    }
    EXPECT_FALSE (content.EmptyLine().isVisible());
    EXPECT_TRUE (content.Warnings().isVisible());
    EXPECT_EQ (content.Warnings().getText(), "history line 8 is damaged; skipped");

    // A picture for a person to look at, kept with the build.
    const juce::File pictures (VRX_SCREENSHOT_DIR);
    ASSERT_TRUE (pictures.createDirectory());
    const auto file = pictures.getChildFile ("history-window.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (content.createComponentSnapshot (content.getLocalBounds()), stream));
}

// The list has the focus, the newest row selected; the arrows move; Escape
// and Ctrl+W close; the command again brings the open window to the front
// rather than opening a second.
// A TB3 upgrade's row names its mode and the kind it made the unit, on
// screen and as a screen reader reads it.
TEST_F (HistoryWindowTest, ATb3UpgradeSaysItsModeAndTheKindItMadeTheUnit)
{
    HistoryLog::Contents journal;
    for (const char* line :
         { R"j({"event":"started","time":"2026-12-16T19:27:10.000Z","source":"window","mode":"tb3-upgrade","uid":"VRX-t",)j"
           R"j("deviceId":"0xA008","deviceIdAfter":"0xA108","versionBefore":"2.0.1 (build 3)","versionBeforeWord":"0x02000103",)j"
           R"j("imageToInstall":"2.0.1 (build 3)","imageVersionWord":"0x02000103"})j",
           R"j({"time":"2026-12-16T19:27:14.000Z","source":"window","mode":"tb3-upgrade","uid":"VRX-t","deviceId":"0xA008",)j"
           R"j("deviceIdAfter":"0xA108","versionBefore":"2.0.1 (build 3)","versionBeforeWord":"0x02000103",)j"
           R"j("imageInstalled":"2.0.1 (build 3)","outcome":"updated","error":"","seconds":4.0})j" })
        journal.entries.push_back (juce::JSON::parse (juce::String (line)));
    HistoryList list (journal);
    ASSERT_EQ (list.Rows().size(), 1u);
    const HistoryList::Row& row = list.Rows().front();
    EXPECT_EQ (row.mode, "TB3 upgrade");
    EXPECT_EQ (row.versions, juce::String (juce::CharPointer_UTF8 (
                                 "2.0.1 (build 3) \xe2\x86\x92 2.0.1 (build 3), 0xA008 \xe2\x86\x92 0xA108")));
    EXPECT_EQ (row.title, "16 Dec 2026 14:27, TB3 upgrade, VRX-t, 2.0.1 (build 3) to 2.0.1 (build 3), 0xA008 to 0xA108, updated, "
                          "awaiting power-cycle, took 4.0 s");
}

TEST_F (HistoryWindowTest, TheKeyboardMovesThroughTheListAndCloses)
{
    WriteJournal (SampleJournal::Text());
    for (const auto& closing : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0) })
    {
        SCOPED_TRACE (closing.getTextDescription());
        HistoryWindow* history = Open();
        ASSERT_NE (history, nullptr);
        juce::ListBox& list = history->Content().List();
        EXPECT_TRUE (list.hasKeyboardFocus (false));
        EXPECT_EQ (list.getSelectedRow(), 0);

        Press (*history, juce::KeyPress (juce::KeyPress::downKey));
        Press (*history, juce::KeyPress (juce::KeyPress::downKey));
        EXPECT_EQ (list.getSelectedRow(), 2);
        Press (*history, juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (list.getSelectedRow(), 1);

        EXPECT_EQ (Open(), history) << "one window at a time";
        Press (*history, closing);
        EXPECT_EQ (Shown(), nullptr);
    }
}

TEST_F (HistoryWindowTest, AnEmptyJournalSaysSoAndTheWindowGoesWithTheMainOne)
{
    HistoryWindow* history = Open();
    ASSERT_NE (history, nullptr);
    const HistoryList& content = history->Content();
    EXPECT_TRUE (content.Rows().empty());
    EXPECT_TRUE (content.EmptyLine().isVisible());
    EXPECT_EQ (content.EmptyLine().getText(), "No updates yet.");
    EXPECT_FALSE (content.Warnings().isVisible());

    const juce::Component::SafePointer<HistoryWindow> open (history);
    window.reset();
    EXPECT_EQ (open, nullptr);
}

TEST_F (HistoryWindowTest, EscapeClosesAnEmptyOneToo)
{
    HistoryWindow* history = Open();
    ASSERT_NE (history, nullptr);
    Press (*history, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (Shown(), nullptr);
}
}
