#pragma once

// The IOKit subset the unit-access code uses, for systems without it, served by
// the unit simulator daemon (Simulator/): one "VRX_Driver" service per unit,
// a DriverKit service as macOS shows it (class "IOUserService", the driver's
// class in its "IOUserClass" property).
//
// Every call that talks to the daemon is one request and one reply, and waits
// for the reply at most the reply timeout (2 s unless SimulatorSettings says
// otherwise): a daemon that stops answering gives kIOReturnNotResponding, one
// that is gone or closes the socket gives kIOReturnNoDevice, one that refuses
// our user gives kIOReturnNotPrivileged. Connecting and sending are bounded by
// the same timeout (a stopped daemon fills its backlog and its socket), and a
// socket whose reply timed out is dropped, never reused. Only our own daemon
// counts: a socket whose folder fails the daemon's folder rule, or whose
// listener runs as another user than ours or root, is treated as no daemon,
// and nothing is sent to it. Other codes come from the daemon as
// the unit's driver would return them. Object handles are 32-bit, reference
// counted, and the same service always comes back as the same handle while
// someone holds it. Call from one thread (the unit worker, in the app).

#include "Platform/Linux/CoreFoundationCalls.h"

#include <cstddef>
#include <cstdint>

typedef int kern_return_t;
typedef unsigned int mach_port_t;
typedef mach_port_t task_port_t;
typedef mach_port_t io_object_t;
typedef io_object_t io_service_t;
typedef io_object_t io_iterator_t;
typedef io_object_t io_connect_t;
typedef io_object_t io_registry_entry_t;
typedef uint32_t IOOptionBits;
typedef int boolean_t;
typedef char io_name_t[128];

struct VrxNotificationPort;
typedef VrxNotificationPort* IONotificationPortRef;

// Called on the run loop the port's source was added to, with the reference
// value given at registration and the notification's iterator, which the
// handler must drain for the notification to fire again.
typedef void (*IOServiceMatchingCallback) (void* refcon, io_iterator_t iterator);

inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr mach_port_t MACH_PORT_NULL = 0;
inline constexpr io_object_t IO_OBJECT_NULL = 0;

// Return codes: Apple's values (iokit_common_err, 0xE0000000 | code). A
// held unit answers kIOReturnExclusiveAccess; kIOReturnBusy is what a driver
// may say instead.
inline constexpr kern_return_t kIOReturnSuccess = 0;
inline constexpr kern_return_t kIOReturnError = kern_return_t (0xE00002BC);
inline constexpr kern_return_t kIOReturnNoMemory = kern_return_t (0xE00002BD);
inline constexpr kern_return_t kIOReturnNoResources = kern_return_t (0xE00002BE);
inline constexpr kern_return_t kIOReturnIPCError = kern_return_t (0xE00002BF);
inline constexpr kern_return_t kIOReturnNoDevice = kern_return_t (0xE00002C0);
inline constexpr kern_return_t kIOReturnNotPrivileged = kern_return_t (0xE00002C1);
inline constexpr kern_return_t kIOReturnBadArgument = kern_return_t (0xE00002C2);
inline constexpr kern_return_t kIOReturnExclusiveAccess = kern_return_t (0xE00002C5);
inline constexpr kern_return_t kIOReturnUnsupported = kern_return_t (0xE00002C7);
inline constexpr kern_return_t kIOReturnIOError = kern_return_t (0xE00002CA);
inline constexpr kern_return_t kIOReturnNotOpen = kern_return_t (0xE00002CD);
inline constexpr kern_return_t kIOReturnNotWritable = kern_return_t (0xE00002CF);
inline constexpr kern_return_t kIOReturnBusy = kern_return_t (0xE00002D5);
inline constexpr kern_return_t kIOReturnTimeout = kern_return_t (0xE00002D6);
inline constexpr kern_return_t kIOReturnOffline = kern_return_t (0xE00002D7);
inline constexpr kern_return_t kIOReturnNotReady = kern_return_t (0xE00002D8);
inline constexpr kern_return_t kIOReturnNotAttached = kern_return_t (0xE00002D9);
inline constexpr kern_return_t kIOReturnNoSpace = kern_return_t (0xE00002DB);
inline constexpr kern_return_t kIOReturnNotPermitted = kern_return_t (0xE00002E2);
inline constexpr kern_return_t kIOReturnAborted = kern_return_t (0xE00002EB);
inline constexpr kern_return_t kIOReturnNotResponding = kern_return_t (0xE00002ED);
inline constexpr kern_return_t kIOReturnNotFound = kern_return_t (0xE00002F0);
// Mach's answer to a message for a port that has gone (a driver that quit).
inline constexpr kern_return_t MACH_SEND_INVALID_DEST = kern_return_t (0x10000003);

// Main ports: any value names the one simulator.
inline constexpr mach_port_t kIOMainPortDefault = MACH_PORT_NULL;
inline constexpr mach_port_t kIOMasterPortDefault = MACH_PORT_NULL;
inline constexpr mach_port_t bootstrap_port = 0x0103;
inline mach_port_t mach_task_self()
{
    return 0x0203;
}

// Registry planes and notification types.
#define kIOServicePlane "IOService"
#define kIOFirstMatchNotification "IOServiceFirstMatch"
#define kIOMatchedNotification "IOServiceMatched"
#define kIOFirstPublishNotification "IOServiceFirstPublish"
#define kIOPublishNotification "IOServicePublish"
#define kIOTerminatedNotification "IOServiceTerminate"

// The main port. Always succeeds at once; IOMasterPort is the older name.
kern_return_t IOMainPort (mach_port_t bootstrapPort, mach_port_t* mainPort);
kern_return_t IOMasterPort (mach_port_t bootstrapPort, mach_port_t* mainPort);

// A matching dictionary for services of that name (IOServiceNameMatching) or
// kernel class (IOServiceMatching: "IOUserService" or "IOService" match every
// unit, a driver's own class matches nothing, as on a Mac); the caller owns
// it, or hands it to a call that consumes it. Null for a null name.
CFMutableDictionaryRef IOServiceNameMatching (const char* name);
CFMutableDictionaryRef IOServiceMatching (const char* className);

// An iterator over the services that match now (one request). Consumes one
// reference of `matching`. No daemon running (kIOReturnNoDevice), a daemon
// that refuses the connection (kIOReturnNoResources: too many clients), closes
// it without a reply (kIOReturnIPCError) or does not answer in time is a
// failure, never an empty list.
kern_return_t IOServiceGetMatchingServices (mach_port_t mainPort, CFDictionaryRef matching, io_iterator_t* existing);

// The next object, with a reference the caller releases; 0 when the iterator
// is exhausted (which also re-arms a notification iterator). No waiting.
io_object_t IOIteratorNext (io_iterator_t iterator);

// Reference counting of handles; kIOReturnBadArgument for an unknown handle.
// The last release of a connection closes it. VrxLiveIOHandleCount (for
// tests) counts the handles alive now.
kern_return_t IOObjectRetain (io_object_t object);
kern_return_t IOObjectRelease (io_object_t object);
size_t VrxLiveIOHandleCount();

// True when both handles stand for the same kernel object: the same service
// (whatever handle each scan gave it), or the same handle otherwise. No waiting.
boolean_t IOObjectIsEqualTo (io_object_t object, io_object_t anObject);

// The object's kernel class name (a string the caller releases): a service
// is an "IOUserService"; null for an unknown handle. No waiting: services keep
// their class after they are gone.
CFStringRef IOObjectCopyClass (io_object_t object);

// The entry's properties as a new dictionary the caller releases (one
// request). A service has "IOClass" ("IOUserService"), "IOUserClass"
// ("VRX_Driver"), "IOName" and, unless missing, the string "device UID"; its parent has "IOClass" and, unless missing, the data
// "device-id" (two bytes, little-endian). A service that is gone gives
// kIOReturnNotFound.
kern_return_t IORegistryEntryCreateCFProperties (io_registry_entry_t entry, CFMutableDictionaryRef* properties,
                                                 CFAllocatorRef allocator, IOOptionBits options);

// One property of the entry (one request), as a new reference the caller
// releases; null when the entry is gone or unknown or has no such property.
CFTypeRef IORegistryEntryCreateCFProperty (io_registry_entry_t entry, CFStringRef key, CFAllocatorRef allocator,
                                           IOOptionBits options);

// A service's parent in the "IOService" plane (the PCI device), with a
// reference the caller releases. No waiting. kIOReturnNotFound for another
// plane or for an entry without a parent.
kern_return_t IORegistryEntryGetParentEntry (io_registry_entry_t entry, const char* plane, io_registry_entry_t* parent);

// Opens a user-client connection to a service (one request). A unit held by
// another client gives kIOReturnExclusiveAccess (or what the daemon was told
// to answer instead); a type other than the unit's
// gives kIOReturnUnsupported. The connection lasts until IOServiceClose or the
// end of the process.
kern_return_t IOServiceOpen (io_service_t service, task_port_t owningTask, uint32_t type, io_connect_t* connect);

// Closes the connection (one request) and frees its handle whatever the
// answer; the unit is free for others when it returns. A connection whose
// daemon has gone gives kIOReturnNoDevice, its handle freed all the same.
kern_return_t IOServiceClose (io_connect_t connect);

// Calls an external method of the connection's user client (one request).
// `outputCount` gives the room in `output` and gets the number of scalars
// returned; `outputStructCount` likewise in bytes (null: no room). At most 16
// scalars each way, and at most 4,096 bytes of struct input (kIOReturnBadArgument
// beyond). The unit's methods take exactly their counts each way: more room
// for output than a method returns is refused as fewer is. A connection opened before fork() gives kIOReturnNotOpen
// in the child (IOServiceClose too, which frees the child's handle): the
// child would get the parent's replies. A connection whose reply timed out
// has been dropped and gives kIOReturnNoDevice from then on.
kern_return_t IOConnectCallScalarMethod (io_connect_t connection, uint32_t selector, const uint64_t* input,
                                         uint32_t inputCount, uint64_t* output, uint32_t* outputCount);
kern_return_t IOConnectCallStructMethod (io_connect_t connection, uint32_t selector, const void* inputStruct,
                                         size_t inputStructCount, void* outputStruct, size_t* outputStructCount);

// A notification port, or null when it cannot be made. Its run-loop source
// (owned by the port) becomes ready when a notification is due; the handlers
// run only when the source performs on its run loop, never on another thread.
IONotificationPortRef IONotificationPortCreate (mach_port_t mainPort);
CFRunLoopSourceRef IONotificationPortGetRunLoopSource (IONotificationPortRef port);

// Ends the port's notifications and takes its source off every run loop. Their
// iterators stay valid handles until released.
void IONotificationPortDestroy (IONotificationPortRef port);

// Registers `callback` for services matching `matching` (whose reference it
// consumes): kIOFirstMatchNotification (or Matched, Publish, FirstPublish) for
// arrivals, kIOTerminatedNotification for removals. `notification` gets an
// iterator the caller drains once to arm it: for arrivals it yields the
// services present now, for removals nothing. Waits for the daemon's answer up
// to the reply timeout; with no daemon running it succeeds and keeps trying to
// reach one, so a daemon started later is announced by arrivals.
kern_return_t IOServiceAddMatchingNotification (IONotificationPortRef port, const char* notificationType,
                                                CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                                void* refcon, io_iterator_t* notification);
