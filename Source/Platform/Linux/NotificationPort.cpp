/*
 * Mirrors the daemon's services in `known` and queues a handle for each change on the iterators
 * that match it. Control enters through Register, which may block to link and read the first
 * listing, or through Perform, run by the run-loop source. Both pass incoming messages to Handle,
 * which leads to Arrived and Removed; these update `known` and call Announce. Handlers run from
 * Deliver, at the end of Perform. Once `destroyed` is set, Register fails and Perform does
 * nothing.
 */
#include "Platform/Linux/NotificationPort.h"

#include "Platform/Linux/ObjectTable.h"
#include "Platform/Linux/RunLoops.h"
#include "Platform/SimulatorSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

std::shared_ptr<NotificationPort> NotificationPort::Create()
{
    // The constructor is private, so make_shared cannot be used. If OpenDescriptors fails, the
    // destructor closes whichever descriptors were made.
    std::shared_ptr<NotificationPort> port (new NotificationPort());
    if (! port->OpenDescriptors())
        return nullptr;
    // The port holds the source and the source holds this closure: a shared pointer here would
    // form a cycle and keep the port alive until someone called Destroy.
    std::weak_ptr<NotificationPort> weak = port;
    port->source = new VrxCFRunLoopSource (port->pollSet, [weak] {
        if (auto alive = weak.lock())
            alive->Perform();
    });
    return port;
}

NotificationPort::~NotificationPort()
{
    Destroy();
}

bool NotificationPort::OpenDescriptors()
{
    pollSet = epoll_create1 (EPOLL_CLOEXEC);
    wakeup = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    retryTimer = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (pollSet < 0 || wakeup < 0 || retryTimer < 0)
        return false;
    Watch (wakeup, true);
    Watch (retryTimer, true);
    return true;
}

void NotificationPort::Destroy()
{
    if (destroyed)
        return;
    // Set first, because a handler may get here from inside Deliver, whose loop stops on this
    // flag.
    destroyed = true;
    if (source != nullptr)
    {
        // Off the run loops (and JUCE's poll set) before the descriptor closes.
        RunLoops::RemoveEverywhere (source);
        // Someone else may still hold the source, such as a run loop that is performing it right
        // now. Without an action it no longer leads back to this port.
        source->perform = nullptr;
        CFRelease (source);
        source = nullptr;
    }
    channel.Close();
    for (int* fd : { &pollSet, &wakeup, &retryTimer })
        if (*fd >= 0)
        {
            close (*fd);
            *fd = -1;
        }
    // Gives up this port's share of the iterators. One whose handle is still in ObjectTable lives
    // on, with its undrained objects.
    registrations.clear();
    known.clear();
}

kern_return_t NotificationPort::Register (Kind kind, std::string name, IOServiceMatchingCallback callback,
                                          void* refcon, io_iterator_t& iterator)
{
    if (destroyed)
        return kIOReturnBadArgument;
    // Without a connection, tries one now and waits for its listing; if the retry timer's Link has
    // a listing still due, waits for that one. When no daemon answers, `known` is empty and the
    // registration succeeds all the same, to be filled by a later link.
    if (! channel.IsOpen())
        Link (true);
    else if (listingSequence != 0)
        WaitForListing();

    // The registration joins the list only after the waiting above. Services announced meanwhile
    // are in `known` already, and would otherwise be queued on this iterator twice.
    auto pending = std::make_shared<NotificationIterator>();
    if (kind == Kind::Arrival)
        for (const auto& service : known)
            if (name.empty() || service.name == name)
                pending->pending.push_back (ObjectTable::ServiceHandle (service));
    iterator = ObjectTable::Add (pending);
    registrations.push_back ({ kind, std::move (name), callback, refcon, iterator, pending });
    return kIOReturnSuccess;
}

void NotificationPort::Perform()
{
    if (destroyed)
        return;
    const auto keepAlive = shared_from_this();   // a handler may destroy the port

    // Both descriptors are non-blocking, so they are read without asking which is ready. Reading
    // also resets them; left unread, they would keep the poll set readable and the source
    // performing without end.
    uint64_t count = 0;
    (void) read (wakeup, &count, sizeof count);
    // Link does not wait for the listing here, so as not to hold up the run loop; it comes in as a
    // message on a later pass.
    if (read (retryTimer, &count, sizeof count) == ssize_t (sizeof count) && ! channel.IsOpen())
        Link (false);

    if (channel.IsOpen())
    {
        // Handle drops the link on a refusal, hence the check before each message. After a hang-up
        // the messages are skipped as well, since LinkLost then removes every known service.
        std::vector<UnitWire::Message> messages;
        const bool open = channel.ReadAvailable (messages);
        for (const auto& message : messages)
            if (channel.IsOpen())
                Handle (message);
        if (! open)
            LinkLost();
    }
    Deliver();
}

// Connects, subscribes and asks for the current services. Without a daemon
// the retry timer runs until one answers.
void NotificationPort::Link (bool waitForListing)
{
    if (channel.Connect() != kIOReturnSuccess)
    {
        SetRetryTimer (true);
        return;
    }
    // Subscribing first leaves no gap: a service that turns up between the two requests comes as
    // an event, and Arrived ignores it if the listing names it again. If the socket fails under
    // Subscribe it is closed, so the next Send returns 0 too.
    channel.Send (UnitWire::Subscribe {});
    listingSequence = channel.Send (UnitWire::ListServices { "" });
    if (listingSequence == 0)
    {
        LinkLost();
        return;
    }
    Watch (channel.Descriptor(), true);
    SetRetryTimer (false);
    if (waitForListing)
        WaitForListing();
}

// Reads until the listing has come, at most the reply timeout; a daemon that
// does not answer in time counts as none.
void NotificationPort::WaitForListing()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + SimulatorSettings::ReplyTimeout();
    while (listingSequence != 0 && channel.IsOpen())
    {
        // Past the deadline this is negative, which poll would take as "wait for ever"; clamped to
        // 0, it still picks up input that is already there.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        pollfd fd { channel.Descriptor(), POLLIN, 0 };
        int ready = 0;
        do
            ready = poll (&fd, 1, int (std::max<int64_t> (left, 0)));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            break;

        std::vector<UnitWire::Message> messages;
        const bool open = channel.ReadAvailable (messages);
        for (const auto& message : messages)
            if (channel.IsOpen())
                Handle (message);
        if (! open)
            break;
    }
    // Handle may have called LinkLost already. A second call finds `known` empty and announces
    // nothing twice.
    if (listingSequence != 0 || ! channel.IsOpen())
        LinkLost();
}

// The daemon went away, stopped answering or refused us: its services are
// gone, and the port keeps trying to reach one again.
void NotificationPort::LinkLost()
{
    // Taken out of the poll set while the descriptor is still open, as epoll_ctl requires.
    if (channel.Descriptor() >= 0)
        Watch (channel.Descriptor(), false);
    channel.Close();
    listingSequence = 0;
    const auto gone = std::move (known);
    known.clear();
    for (const auto& service : gone)
        Announce (Kind::Removal, service);
    SetRetryTimer (true);
}

void NotificationPort::Handle (const UnitWire::Message& message)
{
    using namespace UnitWire;
    if (const auto* event = std::get_if<ServiceEvent> (&message.body))
    {
        if (event->kind == ServiceEventKind::Arrived)
            Arrived (event->service);
        else
            Removed (event->service.serviceId);
    }
    else if (const auto* list = std::get_if<ServiceList> (&message.body); list && message.sequence == listingSequence)
    {
        // Zero means that no listing is due; this is what ends the loop in WaitForListing.
        listingSequence = 0;
        Reconcile (list->services);
    }
    else if (std::holds_alternative<ErrorReply> (message.body)
             && (message.sequence == 0 || message.sequence == listingSequence))
        LinkLost();
}

// The listing is the truth: what it lacks has gone, what is new has arrived.
void NotificationPort::Reconcile (const std::vector<UnitWire::ServiceRecord>& services)
{
    // Collected first, because Removed erases from `known`, which the loop is walking. With 1 and
    // 2 known and 2 and 3 listed, 1 is removed, 2 is left alone and 3 arrives.
    std::vector<uint32_t> gone;
    for (const auto& service : known)
        if (std::none_of (services.begin(), services.end(),
                          [&] (const auto& listed) { return listed.serviceId == service.serviceId; }))
            gone.push_back (service.serviceId);
    for (const uint32_t serviceId : gone)
        Removed (serviceId);
    for (const auto& service : services)
        Arrived (service);
}

void NotificationPort::Arrived (const UnitWire::ServiceRecord& service)
{
    for (const auto& existing : known)
        if (existing.serviceId == service.serviceId)
            return;
    known.push_back (service);
    Announce (Kind::Arrival, service);
}

void NotificationPort::Removed (uint32_t serviceId)
{
    const auto it = std::find_if (known.begin(), known.end(), [&] (const auto& s) { return s.serviceId == serviceId; });
    if (it == known.end())
        return;
    // Copied before the erase, since Announce still needs the name and the description.
    const UnitWire::ServiceRecord service = *it;
    known.erase (it);
    Announce (Kind::Removal, service);
}

void NotificationPort::Announce (Kind kind, const UnitWire::ServiceRecord& service)
{
    for (auto& registration : registrations)
        if (registration.kind == kind && (registration.name.empty() || registration.name == service.name))
        {
            // Each matching iterator gets a reference of its own, released by the iterator's
            // destructor if nobody takes it. A removed service gets its old handle back if someone
            // still holds that.
            registration.iterator->pending.push_back (ObjectTable::ServiceHandle (service));
            // On an unarmed iterator the object just waits in the queue.
            if (registration.iterator->armed)
                RequestDelivery();
        }
}

// Calls the handler of every armed notification with objects waiting. A
// handler that does not drain its iterator is not called again.
void NotificationPort::Deliver()
{
    for (size_t i = 0; i < registrations.size() && ! destroyed; ++i)
    {
        // A copy, because the handler may call Register and move the vector's storage, or Destroy
        // and clear it.
        const Registration registration = registrations[i];
        NotificationIterator& iterator = *registration.iterator;
        if (! iterator.armed || iterator.pending.empty())
            continue;
        // Compared by object and not just for null, since a freed handle number can be given out
        // again.
        if (ObjectTable::Find (registration.handle) != registration.iterator)
            continue;   // its owner released the iterator: the notification has ended
        // Cleared before the call, so that a handler which arms the iterator again is not
        // overruled afterwards.
        iterator.armed = false;
        registration.callback (registration.refcon, registration.handle);
    }
}

void NotificationPort::RequestDelivery()
{
    // Makes the poll set readable, so that Perform runs even when the change was announced from
    // Register, outside any pass. Several requests add up in the counter and are taken by one
    // read.
    const uint64_t one = 1;
    (void) write (wakeup, &one, sizeof one);
}

void NotificationPort::SetRetryTimer (bool running)
{
    if (retryTimer < 0)
        return;
    const auto interval = SimulatorSettings::ReconnectInterval();
    // All zeros stops the timer. An interval of 2500 ms gives 2 s and 500000000 ns, and the first
    // expiry also comes after one interval, not at once.
    itimerspec period {};
    if (running)
    {
        period.it_interval.tv_sec = time_t (interval.count() / 1000);
        period.it_interval.tv_nsec = long (interval.count() % 1000) * 1000000L;
        period.it_value = period.it_interval;
    }
    timerfd_settime (retryTimer, 0, &period, nullptr);
}

void NotificationPort::Watch (int fd, bool watched)
{
    if (pollSet < 0 || fd < 0)
        return;
    // Level-triggered: the set stays readable until Perform has read what is there.
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl (pollSet, watched ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}
