#pragma once

// A D-Bus bus of the test's own: a `dbus-daemon --session` started for the
// test and stopped with it, so that nothing depends on the machine's system
// bus. ScopedSystemBus points $DBUS_SYSTEM_BUS_ADDRESS, which sd-bus reads
// when it opens "the system bus", at an address for the length of a scope.

#include <string>

#include <sys/types.h>

class PrivateBus final
{
public:
    // Starts the daemon and waits for the address it listens on; the test
    // fails (and Address() is empty) when it cannot be started.
    PrivateBus();
    ~PrivateBus();

    PrivateBus (const PrivateBus&) = delete;
    PrivateBus& operator= (const PrivateBus&) = delete;

    const std::string& Address() const { return address; }

private:
    pid_t daemon = -1;
    std::string address;
};

class ScopedSystemBus final
{
public:
    explicit ScopedSystemBus (const std::string& address);
    ~ScopedSystemBus();

    ScopedSystemBus (const ScopedSystemBus&) = delete;
    ScopedSystemBus& operator= (const ScopedSystemBus&) = delete;

    // An address at which no bus answers: a socket path in a folder that does not exist.
    static std::string Nowhere();

private:
    bool hadAddress = false;
    std::string savedAddress;
};
