#pragma once

// A stand-in for systemd-logind's Inhibit call: it owns the name
// org.freedesktop.login1 on a bus of the test's choosing and exports
// org.freedesktop.login1.Manager at /org/freedesktop/login1 with sd-bus,
// served on a thread of its own. Like logind it hands out the write end of a
// pipe per inhibitor and keeps the read end, so it sees the inhibitor end
// when the last copy of the descriptor it gave is closed.

#include <systemd/sd-bus.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class StandInLogind final
{
public:
    enum class Answer
    {
        Grant,    // an inhibitor descriptor, as logind gives one
        Refuse    // an access-denied error, as when the policy says no
    };

    struct Request
    {
        std::string what, who, why, mode;
        bool released = false;   // every copy of its descriptor is closed
    };

    // Connects to `address` and owns the name before returning, so that a
    // call made right after reaches it.
    explicit StandInLogind (const std::string& address, Answer answer = Answer::Grant);
    ~StandInLogind();

    StandInLogind (const StandInLogind&) = delete;
    StandInLogind& operator= (const StandInLogind&) = delete;

    // Every Inhibit call answered so far, oldest first.
    std::vector<Request> Requests() const;

    // Inhibitors whose descriptor is still open somewhere.
    size_t Held() const;

private:
    static const sd_bus_vtable managerVTable[];
    static int OnInhibit (sd_bus_message* call, void* self, sd_bus_error* error);
    void Serve();
    void WaitForTheBusDaemon() const;

    struct Inhibitor
    {
        Request request;
        int readEnd;
        bool answered;   // the reply, with its copy of the write end, is gone
    };

    const std::string address;
    const Answer answer;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    int wake[2] = { -1, -1 };
    std::atomic<bool> stopping { false };
    mutable std::mutex lock;
    mutable std::condition_variable answeredChanged;
    std::vector<Inhibitor> inhibitors;
    std::thread server;
};
