/*
 * Runs a dbus-daemon child for each PrivateBus and swaps an environment variable for each
 * ScopedSystemBus. The PrivateBus constructor blocks until the daemon's address has come through a
 * pipe. Nested ScopedSystemBus objects must end in reverse order, or an outdated address is put
 * back.
 */
#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

PrivateBus::PrivateBus()
{
    int output[2];
    if (::pipe2 (output, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipe for dbus-daemon's address";
        return;
    }

    // --nofork keeps the daemon our child, so that the destructor can stop it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The copy made by dup2 isn't close-on-exec, so the daemon keeps the pipe as its standard
    // output and loses both original ends.
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
    char* const arguments[] = { const_cast<char*> ("dbus-daemon"), const_cast<char*> ("--session"),
                                const_cast<char*> ("--nofork"), const_cast<char*> ("--print-address"), nullptr };
    const int spawned = posix_spawnp (&daemon, "dbus-daemon", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (output[1]);
    if (spawned != 0)
    {
        daemon = -1;
        ::close (output[0]);
        ADD_FAILURE() << "dbus-daemon could not be started (scripts/setup installs it)";
        return;
    }

    // The daemon prints its address once it listens.
    std::string line;
    char c = 0;
    // Our write end is closed by now, so a daemon that exits without printing gives end of file
    // here instead of an endless wait.
    while (::read (output[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close (output[0]);
    if (line.empty())
        ADD_FAILURE() << "dbus-daemon printed no address";
    address = line;
}

PrivateBus::~PrivateBus()
{
    // After a failed start daemon is -1, and kill with -1 would signal every process the user may
    // signal.
    if (daemon > 0)
    {
        ::kill (daemon, SIGTERM);
        // Waiting reaps the child, so no zombie is left.
        int status = 0;
        ::waitpid (daemon, &status, 0);
    }
}

ScopedSystemBus::ScopedSystemBus (const std::string& address)
{
    if (const char* previous = std::getenv ("DBUS_SYSTEM_BUS_ADDRESS"))
    {
        // Tells a variable that was set but empty from one that was unset, which the destructor
        // restores differently.
        hadAddress = true;
        savedAddress = previous;
    }
    ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
}

ScopedSystemBus::~ScopedSystemBus()
{
    if (hadAddress)
        ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", savedAddress.c_str(), 1);
    else
        ::unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
}

std::string ScopedSystemBus::Nowhere()
{
    return "unix:path=/nonexistent/vrx-no-bus/system_bus_socket";
}
