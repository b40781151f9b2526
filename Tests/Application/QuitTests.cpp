// Every way of quitting ends the message loop, destroys the main window, which
// writes the settings file, and returns 0 from JUCE's application main: the
// signals from a terminal (SIGINT) and from a logout or `kill` (SIGTERM) too.
// Each path runs the whole program in a child process of its own.

#include "Application/MainWindow.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <unistd.h>

namespace
{
enum class QuitPath
{
    closeButton,
    quitMenuItem,
    systemRequest,
    interruptSignal,
    terminateSignal
};

const char* nameOf (QuitPath path)
{
    switch (path)
    {
        case QuitPath::closeButton: return "CloseButton";
        case QuitPath::quitMenuItem: return "QuitMenuItem";
        case QuitPath::systemRequest: return "SystemRequest";
        case QuitPath::interruptSignal: return "InterruptSignal";
        case QuitPath::terminateSignal: return "TerminateSignal";
    }
    return "";
}

void PrintTo (QuitPath path, std::ostream* out)
{
    *out << nameOf (path);
}

VRXUpdaterApplication::MainWindow* findMainWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<VRXUpdaterApplication::MainWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return window;
    return nullptr;
}

// Ends the child at once, after removing what it made.
std::function<void()> removeTemporaryHome;
[[noreturn]] void exitNow (int code)
{
    if (removeTemporaryHome)
        removeTemporaryHome();
    std::_Exit (code);
}

void quitBy (QuitPath path)
{
    auto* window = findMainWindow();
    if (window == nullptr)
        exitNow (3);

    switch (path)
    {
        // What the window system's close request reaches.
        case QuitPath::closeButton: window->getPeer()->handleUserClosingWindow(); break;
        case QuitPath::quitMenuItem: window->menuItemSelected (VRXUpdaterApplication::MainWindow::quitItemId, 0); break;
        case QuitPath::systemRequest: juce::JUCEApplication::getInstance()->systemRequestedQuit(); break;
        case QuitPath::interruptSignal: ::kill (::getpid(), SIGINT); break;
        case QuitPath::terminateSignal: ::kill (::getpid(), SIGTERM); break;
    }
}

// Runs the program as its entry point does (the process creates the
// application as the program does: StandaloneProcess.cpp), with HOME in a
// temporary folder;
// the quit request is the first message the loop handles. Reports the
// program's result and the settings file it left on standard error.
[[noreturn]] void runProgramQuittingBy (QuitPath path)
{
    int result = -1;
    TemporaryHome::Values written;
    {
        TemporaryHome home;
        removeTemporaryHome = [&home] { home.Remove(); };
        juce::MessageManager::callAsync ([path] { quitBy (path); });
        // Should the request not end the loop, fail instead of hanging.
        juce::Timer::callAfterDelay (30000, [] { std::fputs ("the program did not quit\n", stderr); exitNow (4); });

        const char* arguments[] { "VRXUpdater" };
        result = juce::JUCEApplicationBase::main (1, arguments);
        written = home.readSettings();
        removeTemporaryHome = nullptr;
    }

    std::fprintf (stderr, "version=%s; alwaysOnTop=%s; windowstate=%s\n", written["version"].c_str(),
                  written["alwaysOnTop"].c_str(), written["windowstate"].c_str());
    std::fflush (stderr);
    std::_Exit (result);
}

class QuitTest : public testing::TestWithParam<QuitPath> {};

TEST_P (QuitTest, EndsTheProgramAndWritesTheSettings)
{
    // A child that starts afresh: a stopped message loop stays stopped.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (runProgramQuittingBy (GetParam()), testing::ExitedWithCode (0),
                 "version=131078; alwaysOnTop=0; windowstate=[0-9]+ [0-9]+ 400 [0-9]+");
}

INSTANTIATE_TEST_SUITE_P (Paths, QuitTest,
                          testing::Values (QuitPath::closeButton, QuitPath::quitMenuItem, QuitPath::systemRequest,
                                           QuitPath::interruptSignal, QuitPath::terminateSignal),
                          [] (const auto& info) { return std::string (nameOf (info.param)); });
}
