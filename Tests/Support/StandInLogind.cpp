#include "Support/StandInLogind.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

const sd_bus_vtable StandInLogind::managerVTable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("Inhibit", "ssss", "h", &StandInLogind::OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

namespace
{

// True when no writer is left on the pipe whose read end this is.
bool AllWritersClosed (int readEnd)
{
    pollfd watched { readEnd, POLLIN, 0 };
    return ::poll (&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

// Milliseconds from now until sd-bus's absolute deadline, -1 for none.
int MillisecondsUntil (uint64_t deadline)
{
    if (deadline == UINT64_MAX)
        return -1;
    timespec now {};
    ::clock_gettime (CLOCK_MONOTONIC, &now);
    const uint64_t nowMicroseconds = uint64_t (now.tv_sec) * 1'000'000 + uint64_t (now.tv_nsec) / 1000;
    return deadline <= nowMicroseconds ? 0 : int ((deadline - nowMicroseconds + 999) / 1000);
}
}

StandInLogind::StandInLogind (const std::string& busAddress, Answer answerToGive)
    : address (busAddress), answer (answerToGive)
{
    const bool ready = sd_bus_new (&bus) >= 0 && sd_bus_set_address (bus, address.c_str()) >= 0
                       && sd_bus_set_bus_client (bus, 1) >= 0 && sd_bus_negotiate_fds (bus, 1) >= 0
                       && sd_bus_start (bus) >= 0
                       && sd_bus_add_object_vtable (bus, &slot, "/org/freedesktop/login1",
                                                    "org.freedesktop.login1.Manager", managerVTable, this) >= 0
                       && sd_bus_request_name (bus, "org.freedesktop.login1", 0) >= 0
                       && ::pipe2 (wake, O_CLOEXEC) == 0;
    if (! ready)
    {
        ADD_FAILURE() << "the stand-in logind could not take its name on " << address;
        return;
    }
    server = std::thread ([this] { Serve(); });
}

StandInLogind::~StandInLogind()
{
    if (server.joinable())
    {
        stopping = true;
        [[maybe_unused]] const auto written = ::write (wake[1], "x", 1);
        server.join();
    }
    sd_bus_slot_unref (slot);
    sd_bus_flush_close_unref (bus);
    for (const int end : wake)
        if (end >= 0)
            ::close (end);
    for (const Inhibitor& inhibitor : inhibitors)
        ::close (inhibitor.readEnd);
}

std::vector<StandInLogind::Request> StandInLogind::Requests() const
{
    // A caller may hold its reply a moment before the copies of the
    // descriptor on its way are closed: the reply's own in the server thread,
    // and the bus daemon's, which it closes once it has passed the reply on.
    // Those copies are not the caller's, so both are waited for.
    WaitForTheBusDaemon();
    std::unique_lock<std::mutex> guard (lock);
    answeredChanged.wait_for (guard, std::chrono::seconds (5), [this] {
        return std::all_of (inhibitors.begin(), inhibitors.end(), [] (const Inhibitor& i) { return i.answered; });
    });
    std::vector<Request> requests;
    for (const Inhibitor& inhibitor : inhibitors)
    {
        requests.push_back (inhibitor.request);
        requests.back().released = AllWritersClosed (inhibitor.readEnd);
    }
    return requests;
}

// A round trip to the daemon on a connection of its own: the daemon handles
// one message at a time, so it has finished passing on every reply it sent
// before this call, and has closed the descriptors they carried.
void StandInLogind::WaitForTheBusDaemon() const
{
    sd_bus* peer = nullptr;
    sd_bus_message* reply = nullptr;
    const bool answered = sd_bus_new (&peer) >= 0 && sd_bus_set_address (peer, address.c_str()) >= 0
                          && sd_bus_set_bus_client (peer, 1) >= 0 && sd_bus_start (peer) >= 0
                          && sd_bus_call_method (peer, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, &reply, "") >= 0;
    EXPECT_TRUE (answered) << "the bus daemon did not answer";
    sd_bus_message_unref (reply);
    sd_bus_flush_close_unref (peer);
}

size_t StandInLogind::Held() const
{
    size_t held = 0;
    for (const Request& request : Requests())
        held += request.released ? 0 : 1;
    return held;
}

int StandInLogind::OnInhibit (sd_bus_message* call, void* context, sd_bus_error* error)
{
    auto& self = *static_cast<StandInLogind*> (context);
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    int result = sd_bus_message_read (call, "ssss", &what, &who, &why, &mode);
    if (result < 0)
        return result;

    if (self.answer == Answer::Refuse)
        return sd_bus_error_set (error, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");

    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return -errno;
    {
        const std::lock_guard<std::mutex> guard (self.lock);
        self.inhibitors.push_back ({ { what, who, why, mode, false }, ends[0], false });
    }
    // The reply carries a copy of the write end, freed once sent; ours goes at once.
    result = sd_bus_reply_method_return (call, "h", ends[1]);
    ::close (ends[1]);
    {
        const std::lock_guard<std::mutex> guard (self.lock);
        self.inhibitors.back().answered = true;
    }
    self.answeredChanged.notify_all();
    return result;
}

void StandInLogind::Serve()
{
    while (! stopping)
    {
        const int processed = sd_bus_process (bus, nullptr);
        if (processed < 0)
            return;
        if (processed > 0)
            continue;

        uint64_t deadline = UINT64_MAX;
        sd_bus_get_timeout (bus, &deadline);
        pollfd watched[2] = { { sd_bus_get_fd (bus), short (sd_bus_get_events (bus)), 0 }, { wake[0], POLLIN, 0 } };
        ::poll (watched, 2, MillisecondsUntil (deadline));
    }
}
