// The sleep guard on Linux: a "block" inhibitor for shutdown, sleep and idle
// from systemd-logind, asked for over the system D-Bus with sd-bus. logind
// keeps the inhibitor for as long as any copy of the descriptor it returns is
// open; meanwhile a shutdown from the desktop waits and names us and our reason.

#include "Platform/SleepGuard.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

struct SleepGuard::Held
{
    explicit Held (int descriptorToKeep) : descriptor (descriptorToKeep) {}
    ~Held() { ::close (descriptor); }

    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;

    const int descriptor;
};

namespace
{
// A logind that has not answered in two seconds is not going to; the update
// must not wait for it any longer.
constexpr uint64_t answerWaitMicroseconds = 2'000'000;

void SayTheMachineMaySleep (const std::string& reason)
{
    std::fprintf (stderr, "VRXUpdater: the machine may sleep during updates (%s).\n", reason.c_str());
}

// Closes the connection and frees the messages on every way out.
class BusCall final
{
public:
    BusCall() = default;
    ~BusCall()
    {
        sd_bus_message_unref (reply);
        sd_bus_error_free (&error);
        sd_bus_flush_close_unref (bus);
    }

    BusCall (const BusCall&) = delete;
    BusCall& operator= (const BusCall&) = delete;

    sd_bus* bus = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
};
}

SleepGuard::SleepGuard()
{
    BusCall call;
    // Honours $DBUS_SYSTEM_BUS_ADDRESS, as every D-Bus client does.
    int result = sd_bus_open_system (&call.bus);
    if (result < 0)
    {
        SayTheMachineMaySleep (std::string ("no system bus: ") + std::strerror (-result));
        return;
    }

    sd_bus_set_method_call_timeout (call.bus, answerWaitMicroseconds);
    result = sd_bus_call_method (call.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", "Inhibit", &call.error, &call.reply, "ssss",
                                 what, who, why, "block");
    if (result < 0)
    {
        SayTheMachineMaySleep (std::string ("logind gave no inhibitor: ")
                               + (call.error.message != nullptr ? call.error.message : std::strerror (-result)));
        return;
    }

    // The reply owns the descriptor it carries; the guard keeps a copy of
    // its own, which outlives the reply.
    int descriptor = -1;
    result = sd_bus_message_read (call.reply, "h", &descriptor);
    const int kept = result < 0 ? -1 : ::fcntl (descriptor, F_DUPFD_CLOEXEC, 3);
    if (kept < 0)
    {
        SayTheMachineMaySleep (std::string ("logind's inhibitor could not be kept: ")
                               + std::strerror (result < 0 ? -result : errno));
        return;
    }
    held = std::make_unique<Held> (kept);
}

SleepGuard::~SleepGuard() = default;
