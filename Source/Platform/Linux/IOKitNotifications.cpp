// Notification ports and matching notifications (see NotificationPort).

#include "Platform/Linux/IOKitCalls.h"
#include "Platform/Linux/Matching.h"
#include "Platform/Linux/NotificationPort.h"

#include <cstring>

// Puts a C handle in front of NotificationPort: the struct holds a shared pointer, allocated by
// IONotificationPortCreate and freed by IONotificationPortDestroy. Registration reduces the
// matching dictionary to a name and the type string to arrival or removal, then leaves the rest to
// NotificationPort::Register.
struct VrxNotificationPort
{
    std::shared_ptr<NotificationPort> port;
};

namespace
{
// The four arrival names are treated alike, so a first-match registration behaves just as a
// matched one.
bool IsArrivalType (const char* type)
{
    for (const char* arrival : { kIOFirstMatchNotification, kIOMatchedNotification, kIOFirstPublishNotification,
                                 kIOPublishNotification })
        if (std::strcmp (type, arrival) == 0)
            return true;
    return false;
}
}

IONotificationPortRef IONotificationPortCreate (mach_port_t)
{
    auto port = NotificationPort::Create();
    if (port == nullptr)
        return nullptr;
    return new VrxNotificationPort { std::move (port) };
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource (IONotificationPortRef port)
{
    return port != nullptr ? port->port->Source() : nullptr;
}

void IONotificationPortDestroy (IONotificationPortRef port)
{
    if (port == nullptr)
        return;
    // Called explicitly because deleting the wrapper drops just one shared reference, and the port
    // would live on with any other holder.
    port->port->Destroy();
    delete port;
}

kern_return_t IOServiceAddMatchingNotification (IONotificationPortRef port, const char* notificationType,
                                                CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                                void* refcon, io_iterator_t* notification)
{
    const std::optional<std::string> name = Matching::NameOf (matching);
    if (matching != nullptr)
        CFRelease (matching);
    if (port == nullptr || notificationType == nullptr || callback == nullptr || notification == nullptr || ! name)
        return kIOReturnBadArgument;
    *notification = IO_OBJECT_NULL;

    NotificationPort::Kind kind;
    if (IsArrivalType (notificationType))
        kind = NotificationPort::Kind::Arrival;
    else if (std::strcmp (notificationType, kIOTerminatedNotification) == 0)
        kind = NotificationPort::Kind::Removal;
    else
        return kIOReturnUnsupported;
    return port->port->Register (kind, *name, callback, refcon, *notification);
}
