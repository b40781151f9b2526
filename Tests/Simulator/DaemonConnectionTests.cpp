// A client's connection to the daemon: only our own daemon is trusted, and a
// stopped one holds up neither connect nor send beyond the deadline.

#include "SimulatorTestSupport.h"

#include "Client/DaemonConnection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace SimTest;
using DaemonConnection::Outcome;

// A listening socket nobody serves: a daemon stopped with SIGSTOP.
int ListenWithoutServing (const std::string& path)
{
    const int listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf (address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof address) != 0 || listen (listener, 0) != 0)
        return -1;
    return listener;
}

DaemonConnection::Deadline SoonEnough()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds (50);
}

TEST (DaemonConnection, ConnectAndSendEndAtTheDeadlineWhenTheDaemonIsStopped)
{
    TemporaryFolder folder;
    const std::string path = folder.path + "/units.sock";
    const int listener = ListenWithoutServing (path);
    ASSERT_GE (listener, 0);

    // Connections nobody accepts fill the backlog; then connect() would block.
    std::vector<int> waiting;
    std::string error;
    Outcome outcome = Outcome::Done;
    for (int attempt = 0; attempt < 64 && outcome == Outcome::Done; ++attempt)
    {
        int socket = -1;
        outcome = DaemonConnection::Connect (path, SoonEnough(), socket, error);
        if (socket >= 0)
            waiting.push_back (socket);
    }
    EXPECT_EQ (outcome, Outcome::TimedOut) << error;
    ASSERT_FALSE (waiting.empty());

    // A connected socket whose daemon reads nothing: its buffer fills, then send() would block.
    const std::vector<uint8_t> block (4096, 0x5A);
    outcome = Outcome::Done;
    for (int sent = 0; sent < 4096 && outcome == Outcome::Done; ++sent)
        outcome = DaemonConnection::SendAll (waiting.front(), block.data(), block.size(), SoonEnough());
    EXPECT_EQ (outcome, Outcome::TimedOut);

    for (const int socket : waiting)
        close (socket);
    close (listener);
}

TEST (DaemonConnection, ADaemonOfAnotherUserIsNotTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a daemon as another user";

    // Root's folder, open to the other user, passes the folder rule; the
    // listener's credentials must still fail the check.
    TemporaryFolder folder;
    ASSERT_EQ (chmod (folder.path.c_str(), 0777), 0);
    const std::string path = folder.path + "/units.sock";
    int ready[2];
    ASSERT_EQ (pipe (ready), 0);
    const pid_t fake = fork();
    ASSERT_GE (fake, 0);
    if (fake == 0)
    {
        if (setgid (65534) != 0 || setuid (65534) != 0)
            _exit (1);
        const int listener = ListenWithoutServing (path);
        (void) write (ready[1], "x", 1);
        for (;;)
        {
            const int client = accept (listener, nullptr, nullptr);
            if (client >= 0)
                (void) write (client, "\x0A\x00\x00\x00", 4);   // anything, to be read by no one
        }
    }
    char byte = 0;
    ASSERT_EQ (read (ready[0], &byte, 1), 1);

    int socket = -1;
    std::string error;
    EXPECT_EQ (DaemonConnection::Connect (path, SoonEnough(), socket, error), Outcome::Untrusted);
    EXPECT_EQ (socket, -1);
    EXPECT_NE (error.find ("uid 65534"), std::string::npos) << error;

    kill (fake, SIGKILL);
    waitpid (fake, nullptr, 0);
    close (ready[0]);
    close (ready[1]);
}
}
