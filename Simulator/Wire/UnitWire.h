#pragma once

// The messages between the unit simulator daemon and its clients: the platform
// layer of the app and the `vrx-unit-sim ctl` command. Plain C++, no JUCE, so
// that the app side and the fuzzers can link it alone.
//
// Wire format. A client talks to the daemon over a Unix-domain stream socket.
// Every message, in both directions, is one frame: a 32-bit little-endian body
// length, then the body. The body starts with a 16-bit message type and a 32-bit
// sequence number, followed by the fields of that type, in the order the structs
// below declare them and with nothing after the last one. Integers are
// little-endian of their stated width; a bool is one byte, 0 or 1; a string or
// byte string is a 32-bit length and that many bytes (strings hold no NUL); an
// optional value is a presence byte (0 or 1) followed by the value when present;
// a list is a 32-bit count followed by the elements. A body is at least 6 and
// at most `maxBodySize` (65,536) bytes. Each request is answered by exactly one
// reply that carries the request's sequence number, in the order the requests
// were sent (a client that stopped waiting skips replies to older sequence
// numbers); a connection that subscribed also receives `ServiceEvent` frames
// (sequence 0) pushed between replies whenever a unit arrives or goes away.
// Each plugged-in unit is one service: a nonzero service id (new at every
// arrival, so a power-cycled unit comes back under a new id), its parent's id,
// name and class "VRX_Driver", the optional "device UID" and the optional
// parent "device-id" bytes. `Open` gives a connection id that only the opening
// socket may use, and closing the socket closes its connections. Result fields
// are IOKit-style return codes (`Result` below, 0 on success). A frame the
// daemon cannot decode gets an `ErrorReply`; when its length itself is unusable
// (too small or above the maximum) the daemon sends the error and then closes
// the connection, because it cannot find the next frame. A peer of another
// user gets an `ErrorReply` (notPrivileged) and is closed. A decoder never reads
// past the bytes it was given and never allocates more than the frame's size
// justifies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace UnitWire
{
inline constexpr size_t lengthFieldSize = 4;
inline constexpr size_t bodyHeaderSize = 2 + 4;   // type, sequence
inline constexpr size_t maxBodySize = 65536;
inline constexpr size_t maxScalarCount = 16;

// The service name and class every unit publishes.
inline constexpr const char* serviceClassName = "VRX_Driver";

// The user-client type that opens a unit.
inline constexpr uint32_t userClientType = 24;

// The largest block selector 28 takes.
inline constexpr size_t maxBlockSize = 4096;

// Return codes in replies. The platform layer hands them on as kern_return_t.
namespace Result
{
    inline constexpr uint32_t success = 0;
    inline constexpr uint32_t noResources = 0xE00002BE;      // the daemon has no room for another client
    inline constexpr uint32_t noDevice = 0xE00002C0;         // the unit went away
    inline constexpr uint32_t notPrivileged = 0xE00002C1;    // the peer is not the daemon's user
    inline constexpr uint32_t badArgument = 0xE00002C2;      // wrong scalar count, block too long, bad offset
    inline constexpr uint32_t unsupported = 0xE00002C7;      // unknown selector or user-client type
    inline constexpr uint32_t ioError = 0xE00002CA;          // a register read that fails (a fault)
    inline constexpr uint32_t notOpen = 0xE00002CD;          // unknown connection
    inline constexpr uint32_t notWritable = 0xE00002CF;      // write to a read-only register
    inline constexpr uint32_t exclusiveAccess = 0xE00002C5;  // the unit is held by another client
    inline constexpr uint32_t busy = 0xE00002D5;             // what some drivers answer for a held unit
    inline constexpr uint32_t notReady = 0xE00002D8;         // block sent when not programming
    inline constexpr uint32_t noSpace = 0xE00002DB;          // the store is full
    inline constexpr uint32_t notFound = 0xE00002F0;         // no such service
}

enum class MessageType : uint16_t
{
    // App requests and their replies.
    ListServices = 0x0001,
    DescribeService = 0x0002,
    Open = 0x0003,
    Close = 0x0004,
    ScalarCall = 0x0005,
    StructCall = 0x0006,
    Subscribe = 0x0007,
    Control = 0x0010,

    ServiceList = 0x8001,
    ServiceDescription = 0x8002,
    OpenReply = 0x8003,
    StatusReply = 0x8004,
    ScalarReply = 0x8005,
    StructReply = 0x8006,
    ControlReply = 0x8010,
    ErrorReply = 0x80FF,

    // Pushed to subscribers.
    ServiceEvent = 0xC001
};

// One "VRX_Driver" service as the registry shows it. `parentId` names the
// service's parent entry (the PCI device), which carries "device-id".
struct ServiceRecord
{
    uint32_t serviceId = 0;
    uint32_t parentId = 0;
    std::string name;                                // "VRX_Driver"
    std::string className;                           // "VRX_Driver"
    std::optional<std::string> deviceUid;            // the service's "device UID"
    std::optional<std::vector<uint8_t>> deviceId;    // the parent's "device-id" bytes (two, little-endian)
};

// Requests. An empty `name` lists every service; otherwise only those whose
// name equals it.
struct ListServices { std::string name; };
struct DescribeService { uint32_t serviceId = 0; };
struct Open { uint32_t serviceId = 0; uint32_t type = 0; };
struct Close { uint32_t connectionId = 0; };

// `outputCount` is the room the caller has for output scalars.
struct ScalarCall
{
    uint32_t connectionId = 0;
    uint32_t selector = 0;
    std::vector<uint64_t> inputs;   // at most maxScalarCount
    uint32_t outputCount = 0;       // at most maxScalarCount
};

struct StructCall
{
    uint32_t connectionId = 0;
    uint32_t selector = 0;
    std::vector<uint8_t> input;
    uint32_t outputSize = 0;        // room for struct output; the unit returns none
};

struct Subscribe { };

enum class ControlCommand : uint8_t
{
    List = 1,          // reply text: the units as JSON
    Plug = 2,          // argument: a unit as JSON (new unit), or empty (plug a known unit back in)
    Unplug = 3,
    PowerCycle = 4,
    Hold = 5,
    Release = 6,
    SetFaults = 7,     // argument: faults as JSON, merged into the unit's faults
    ClearFaults = 8
};

// `target` names a unit by its key.
struct Control
{
    ControlCommand command = ControlCommand::List;
    std::string target;
    std::string argument;
};

// Replies.
struct ServiceList { std::vector<ServiceRecord> services; };
struct ServiceDescription { uint32_t result = 0; ServiceRecord service; };
struct OpenReply { uint32_t result = 0; uint32_t connectionId = 0; };
struct StatusReply { uint32_t result = 0; };
struct ScalarReply { uint32_t result = 0; std::vector<uint64_t> outputs; };
struct StructReply { uint32_t result = 0; std::vector<uint8_t> output; };
struct ControlReply { uint32_t result = 0; std::string text; };
struct ErrorReply { uint32_t result = 0; std::string message; };

enum class ServiceEventKind : uint8_t
{
    Arrived = 1,   // first match
    Removed = 2    // terminated
};

struct ServiceEvent
{
    ServiceEventKind kind = ServiceEventKind::Arrived;
    ServiceRecord service;
};

using Body = std::variant<ListServices, DescribeService, Open, Close, ScalarCall, StructCall, Subscribe, Control,
                          ServiceList, ServiceDescription, OpenReply, StatusReply, ScalarReply, StructReply,
                          ControlReply, ErrorReply, ServiceEvent>;

struct Message
{
    uint32_t sequence = 0;
    Body body;

    MessageType Type() const;
};

bool IsRequest (MessageType type);

// The `ctl` word for a command ("list", "power-cycle", ...).
const char* ControlCommandName (ControlCommand command);

// Appends one whole frame (length field included) to `out`. Returns false, and
// appends nothing, when the body would exceed maxBodySize or a list exceeds its
// limit.
bool Encode (const Message& message, std::vector<uint8_t>& out);

enum class DecodeStatus
{
    Complete,     // one message decoded; `consumed` bytes used
    NeedMore,     // the frame is not complete yet
    Malformed,    // the frame is complete but its body is not a valid message; skip `consumed` bytes
    BadLength     // the length field is below the minimum or above maxBodySize: the stream cannot be resynchronised
};

struct DecodeResult
{
    DecodeStatus status = DecodeStatus::NeedMore;
    size_t consumed = 0;
    uint32_t sequence = 0;      // of a Malformed frame too, when its header was readable
    const char* error = "";     // why the frame was refused
};

// Decodes the first frame in `data`. Never reads past `size`. The encoding is
// canonical: a Complete message encodes back to exactly the bytes consumed.
DecodeResult Decode (const uint8_t* data, size_t size, Message& message);
}
