#pragma once

#include "Platform/Linux/KernelObjects.h"
#include "Platform/Linux/SimulatorChannel.h"

#include <memory>
#include <string>
#include <vector>

// The machinery behind one IONotificationPortRef: a subscription to the
// daemon's arrival and removal events on a socket of its own, the matching
// notifications registered on it, and the run-loop source through which they
// are delivered.
//
// The source's file descriptor is an epoll set of three: the subscription
// socket, an event counter that says "a delivery is due", and a timer that
// retries reaching the daemon while there is none. When the source performs,
// the port reads what came in, turns it into objects on the notifications'
// iterators, and calls the handler of every armed notification that has some.
// Nothing happens on any other thread. When the daemon goes away every service
// it had is announced as removed; when one is reached again its services
// arrive.
class NotificationPort final : public std::enable_shared_from_this<NotificationPort>
{
public:
    enum class Kind
    {
        Arrival,
        Removal
    };

    // Null when the descriptors cannot be made.
    static std::shared_ptr<NotificationPort> Create();
    ~NotificationPort();

    NotificationPort (const NotificationPort&) = delete;
    NotificationPort& operator= (const NotificationPort&) = delete;

    CFRunLoopSourceRef Source() const { return source; }

    // Registers a notification for services called `name` ("" for all). The
    // new iterator, handed out with one reference, holds the services present
    // now for an arrival notification, nothing for a removal one.
    kern_return_t Register (Kind kind, std::string name, IOServiceMatchingCallback callback, void* refcon,
                            io_iterator_t& iterator);

    // Ends every notification and takes the source off its run loops.
    void Destroy();

private:
    struct Registration
    {
        Kind kind;
        std::string name;
        IOServiceMatchingCallback callback;
        void* refcon;
        io_iterator_t handle;
        std::shared_ptr<NotificationIterator> iterator;
    };

    NotificationPort() = default;
    bool OpenDescriptors();

    void Perform();
    void Link (bool waitForListing);
    void WaitForListing();
    void LinkLost();
    void Handle (const UnitWire::Message& message);
    void Reconcile (const std::vector<UnitWire::ServiceRecord>& services);
    void Arrived (const UnitWire::ServiceRecord& service);
    void Removed (uint32_t serviceId);
    void Announce (Kind kind, const UnitWire::ServiceRecord& service);
    void Deliver();
    void RequestDelivery();
    void SetRetryTimer (bool running);
    void Watch (int fd, bool watched);

    int pollSet = -1;
    int wakeup = -1;
    int retryTimer = -1;
    CFRunLoopSourceRef source = nullptr;
    SimulatorChannel channel;
    uint32_t listingSequence = 0;                  // the subscription's listing still to come
    std::vector<UnitWire::ServiceRecord> known;    // the daemon's services as this port knows them
    std::vector<Registration> registrations;
    bool destroyed = false;
};
