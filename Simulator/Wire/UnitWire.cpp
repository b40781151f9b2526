/*
 * Turns a `Message` into one length-prefixed frame and back. `Encode` checks the scalar limits,
 * lets `Writer` append header and fields behind an empty length field, then fills the length in or
 * takes the frame back out. `Decode` judges the length first, then hands exactly one body to
 * `Reader`, whose failure is sticky, so `ReadBody` can read field after field and leave one check
 * to the end. `WriteBody` and `ReadBody` mirror each other: a field added, moved or resized in one
 * must change in the other. No state outlives a call.
 */
#include "Wire/UnitWire.h"

#include <cstring>
#include <iterator>
#include <type_traits>

namespace UnitWire
{
namespace
{
// Appends fields to a frame body.
class Writer final
{
public:
    // Keeps a reference to the caller's vector and appends to it, so frames already in there stay
    // in place and the vector must outlive the writer.
    explicit Writer (std::vector<uint8_t>& out) : bytes (out) {}

    void U8 (uint8_t v) { bytes.push_back (v); }
    void U16 (uint16_t v) { Little (v, 2); }
    void U32 (uint32_t v) { Little (v, 4); }
    void U64 (uint64_t v) { Little (v, 8); }
    void Bool (bool v) { U8 (v ? 1 : 0); }

    // The length is cut to 32 bits without a check here. A size that large also takes the body
    // past `maxBodySize`, so `Encode` drops the frame.
    void Bytes (const uint8_t* data, size_t size)
    {
        U32 (uint32_t (size));
        bytes.insert (bytes.end(), data, data + size);
    }

    void String (const std::string& s) { Bytes (reinterpret_cast<const uint8_t*> (s.data()), s.size()); }
    void ByteString (const std::vector<uint8_t>& b) { Bytes (b.data(), b.size()); }

    // The count is written as it comes; `WithinLimits` has to run before, since `Reader::Scalars`
    // refuses more than `maxScalarCount`.
    void Scalars (const std::vector<uint64_t>& values)
    {
        U32 (uint32_t (values.size()));
        for (auto v : values)
            U64 (v);
    }

    // Field order matches `Reader::Service`. An absent optional still costs its presence byte,
    // which `minServiceRecordSize` counts on.
    void Service (const ServiceRecord& s)
    {
        U32 (s.serviceId);
        U32 (s.parentId);
        String (s.name);
        String (s.className);
        Bool (s.deviceUid.has_value());
        if (s.deviceUid)
            String (*s.deviceUid);
        Bool (s.deviceId.has_value());
        if (s.deviceId)
            ByteString (*s.deviceId);
    }

private:
    // Shifting instead of copying memory makes the bytes the same on every host: 0x01000007 with
    // width 4 goes out as 07 00 00 01.
    void Little (uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back (uint8_t (v >> (8 * i)));
    }

    std::vector<uint8_t>& bytes;
};

// Reads fields from one frame body. Every read checks the bytes left first;
// after the first failure all reads fail and return zero values.
class Reader final
{
public:
    // Borrows the bytes without copying them; they must stay alive and unchanged while the reader
    // is in use.
    Reader (const uint8_t* data, size_t size) : cursor (data), left (size) {}

    // After a failure `left` is 0, so `AtEnd` is true as well. Ask `Ok` first to tell a fully read
    // body from a broken one.
    bool Ok() const { return ok; }
    bool AtEnd() const { return left == 0; }
    size_t Left() const { return left; }

    uint8_t U8() { return uint8_t (Little (1)); }
    uint16_t U16() { return uint16_t (Little (2)); }
    uint32_t U32() { return uint32_t (Little (4)); }
    uint64_t U64() { return Little (8); }

    // Values 2 to 255 are refused rather than taken as true, because `Writer` only produces 0 and
    // 1 and a decoded message has to encode back to the same bytes.
    bool Bool()
    {
        const uint8_t v = U8();
        if (v > 1)
            Fail();
        return v == 1;
    }

    // `Take` compares the claimed length with the bytes left before the vector is made, so a
    // length of 0xFFFFFFFF in a short frame fails without a large allocation. Length 0 is valid
    // and gives an empty result.
    std::vector<uint8_t> ByteString()
    {
        const uint32_t size = U32();
        if (! Take (size))
            return {};
        std::vector<uint8_t> result (taken, taken + size);
        return result;
    }

    std::string String()
    {
        const uint32_t size = U32();
        if (! Take (size))
            return {};
        // `std::string` could hold a NUL, but the wire format forbids it, so the whole frame fails
        // rather than just this field.
        if (std::memchr (taken, 0, size) != nullptr)
        {
            Fail();
            return {};
        }
        return std::string (reinterpret_cast<const char*> (taken), size);
    }

    std::vector<uint64_t> Scalars()
    {
        const uint32_t count = U32();
        // The limit is tested first, which keeps the product at 128 or less and the vector below
        // at 16 elements.
        if (count > maxScalarCount || size_t (count) * 8 > left)
        {
            Fail();
            return {};
        }
        std::vector<uint64_t> values (count);
        for (auto& v : values)
            v = U64();
        return values;
    }

    // Takes the reader method for the value as a member pointer. After a failure `Bool` returns
    // false, so the result is then empty and the value is not read.
    template <typename T>
    std::optional<T> Optional (T (Reader::*read)())
    {
        if (! Bool())
            return std::nullopt;
        return (this->*read)();
    }

    // Each field is read in its own statement because the order of the calls is the order on the
    // wire.
    ServiceRecord Service()
    {
        ServiceRecord s;
        s.serviceId = U32();
        s.parentId = U32();
        s.name = String();
        s.className = String();
        s.deviceUid = Optional (&Reader::String);
        s.deviceId = Optional (&Reader::ByteString);
        return s;
    }

    // Both members matter: `left` at 0 stops reads that need bytes, and `ok` also stops a `Take`
    // of zero bytes, which would otherwise succeed.
    void Fail()
    {
        ok = false;
        left = 0;
    }

private:
    // Moves past `size` bytes and leaves `taken` at their start; the next successful call
    // overwrites `taken`. Comparing with `left` avoids forming a pointer beyond the buffer.
    bool Take (size_t size)
    {
        if (! ok || size > left)
        {
            Fail();
            return false;
        }
        taken = cursor;
        cursor += size;
        left -= size;
        return true;
    }

    uint64_t Little (int width)
    {
        if (! Take (size_t (width)))
            return 0;
        uint64_t v = 0;
        // The cast comes before the shift because a `uint8_t` is promoted to `int`, which is too
        // narrow for the shifts of up to 56 bits that `U64` needs.
        for (int i = 0; i < width; ++i)
            v |= uint64_t (taken[i]) << (8 * i);
        return v;
    }

    const uint8_t* cursor;
    const uint8_t* taken = nullptr;
    size_t left;
    bool ok = true;
};

// The smallest encoded service record: two ids, two empty strings, two absent optionals.
constexpr size_t minServiceRecordSize = 4 + 4 + 4 + 4 + 1 + 1;

void WriteBody (Writer& w, const Body& body)
{
    // The type is picked at compile time. The final `static_assert` depends on `T`, so it fires
    // only when a body type in the variant has no branch here.
    std::visit ([&w] (const auto& m) {
        using T = std::decay_t<decltype (m)>;
        if constexpr (std::is_same_v<T, ListServices>)
            w.String (m.name);
        else if constexpr (std::is_same_v<T, DescribeService>)
            w.U32 (m.serviceId);
        else if constexpr (std::is_same_v<T, Open>)
        {
            w.U32 (m.serviceId);
            w.U32 (m.type);
        }
        else if constexpr (std::is_same_v<T, Close>)
            w.U32 (m.connectionId);
        else if constexpr (std::is_same_v<T, ScalarCall>)
        {
            w.U32 (m.connectionId);
            w.U32 (m.selector);
            w.Scalars (m.inputs);
            w.U32 (m.outputCount);
        }
        else if constexpr (std::is_same_v<T, StructCall>)
        {
            w.U32 (m.connectionId);
            w.U32 (m.selector);
            w.ByteString (m.input);
            w.U32 (m.outputSize);
        }
        else if constexpr (std::is_same_v<T, Subscribe>)
        {
        }
        else if constexpr (std::is_same_v<T, Control>)
        {
            w.U8 (uint8_t (m.command));
            w.String (m.target);
            w.String (m.argument);
        }
        else if constexpr (std::is_same_v<T, ServiceList>)
        {
            w.U32 (uint32_t (m.services.size()));
            for (const auto& s : m.services)
                w.Service (s);
        }
        else if constexpr (std::is_same_v<T, ServiceDescription>)
        {
            w.U32 (m.result);
            w.Service (m.service);
        }
        else if constexpr (std::is_same_v<T, OpenReply>)
        {
            w.U32 (m.result);
            w.U32 (m.connectionId);
        }
        else if constexpr (std::is_same_v<T, StatusReply>)
            w.U32 (m.result);
        else if constexpr (std::is_same_v<T, ScalarReply>)
        {
            w.U32 (m.result);
            w.Scalars (m.outputs);
        }
        else if constexpr (std::is_same_v<T, StructReply>)
        {
            w.U32 (m.result);
            w.ByteString (m.output);
        }
        else if constexpr (std::is_same_v<T, ControlReply>)
        {
            w.U32 (m.result);
            w.String (m.text);
        }
        else if constexpr (std::is_same_v<T, ErrorReply>)
        {
            w.U32 (m.result);
            w.String (m.message);
        }
        else if constexpr (std::is_same_v<T, ServiceEvent>)
        {
            w.U8 (uint8_t (m.kind));
            w.Service (m.service);
        }
        else
            static_assert (! std::is_same_v<T, T>, "every body type is written");
    }, body);
}

// A range test, which holds while the commands are numbered without gaps from `List` to
// `ClearFaults`. A command added after the last one needs the upper bound moved.
bool ValidControlCommand (uint8_t v)
{
    return v >= uint8_t (ControlCommand::List) && v <= uint8_t (ControlCommand::ClearFaults);
}

bool ValidEventKind (uint8_t v)
{
    return v == uint8_t (ServiceEventKind::Arrived) || v == uint8_t (ServiceEventKind::Removed);
}

// Reads the fields of `type`; false when the type is unknown.
bool ReadBody (Reader& r, MessageType type, Body& body)
{
    // `type` is a raw 16-bit value cast to the enum, so it may match no case and then reaches the
    // `return false` at the end. True means only that the type is known: a bad field shows in
    // `r.Ok()`, which the caller must check.
    switch (type)
    {
        case MessageType::ListServices: body = ListServices { r.String() }; return true;
        case MessageType::DescribeService: body = DescribeService { r.U32() }; return true;
        case MessageType::Open:
        {
            Open m;
            m.serviceId = r.U32();
            m.type = r.U32();
            body = m;
            return true;
        }
        case MessageType::Close: body = Close { r.U32() }; return true;
        case MessageType::ScalarCall:
        {
            ScalarCall m;
            m.connectionId = r.U32();
            m.selector = r.U32();
            m.inputs = r.Scalars();
            m.outputCount = r.U32();
            // The same limit that `WithinLimits` applies when encoding, so both directions accept
            // the same messages.
            if (m.outputCount > maxScalarCount)
                r.Fail();
            body = std::move (m);
            return true;
        }
        case MessageType::StructCall:
        {
            StructCall m;
            m.connectionId = r.U32();
            m.selector = r.U32();
            m.input = r.ByteString();
            m.outputSize = r.U32();
            body = std::move (m);
            return true;
        }
        // Nothing to read; stray bytes after the header are caught by the `AtEnd` check in
        // `Decode`.
        case MessageType::Subscribe: body = Subscribe {}; return true;
        case MessageType::Control:
        {
            Control m;
            const uint8_t command = r.U8();
            // The cast below still runs on a bad value, but the failed reader makes `Decode`
            // discard the whole message.
            if (! ValidControlCommand (command))
                r.Fail();
            m.command = ControlCommand (command);
            m.target = r.String();
            m.argument = r.String();
            body = std::move (m);
            return true;
        }
        case MessageType::ServiceList:
        {
            ServiceList m;
            const uint32_t count = r.U32();
            // Every record needs at least 18 bytes, so a count the remaining bytes cannot hold is
            // refused before the loop. With 100 bytes left, 5 records (90) may be tried and 6
            // (108) fail. The loop also stops at the first broken record.
            if (size_t (count) * minServiceRecordSize > r.Left())
                r.Fail();
            else
                for (uint32_t i = 0; i < count && r.Ok(); ++i)
                    m.services.push_back (r.Service());
            body = std::move (m);
            return true;
        }
        case MessageType::ServiceDescription:
        {
            ServiceDescription m;
            m.result = r.U32();
            m.service = r.Service();
            body = std::move (m);
            return true;
        }
        case MessageType::OpenReply:
        {
            OpenReply m;
            m.result = r.U32();
            m.connectionId = r.U32();
            body = m;
            return true;
        }
        case MessageType::StatusReply: body = StatusReply { r.U32() }; return true;
        case MessageType::ScalarReply:
        {
            ScalarReply m;
            m.result = r.U32();
            m.outputs = r.Scalars();
            body = std::move (m);
            return true;
        }
        case MessageType::StructReply:
        {
            StructReply m;
            m.result = r.U32();
            m.output = r.ByteString();
            body = std::move (m);
            return true;
        }
        case MessageType::ControlReply:
        {
            ControlReply m;
            m.result = r.U32();
            m.text = r.String();
            body = std::move (m);
            return true;
        }
        case MessageType::ErrorReply:
        {
            ErrorReply m;
            m.result = r.U32();
            m.message = r.String();
            body = std::move (m);
            return true;
        }
        case MessageType::ServiceEvent:
        {
            ServiceEvent m;
            const uint8_t kind = r.U8();
            if (! ValidEventKind (kind))
                r.Fail();
            m.kind = ServiceEventKind (kind);
            m.service = r.Service();
            body = std::move (m);
            return true;
        }
    }
    return false;
}

// Covers the two bodies that carry scalars. The other lists and strings are bounded by the body
// size check in `Encode`.
bool WithinLimits (const Body& body)
{
    if (const auto* call = std::get_if<ScalarCall> (&body))
        return call->inputs.size() <= maxScalarCount && call->outputCount <= maxScalarCount;
    if (const auto* reply = std::get_if<ScalarReply> (&body))
        return reply->outputs.size() <= maxScalarCount;
    return true;
}
}

MessageType Message::Type() const
{
    // Indexed by the variant's position, so the entries must stand in the order of `Body`'s
    // alternatives. The assertion below compares only the counts; two swapped entries would
    // compile and send the wrong type.
    static constexpr MessageType types[] = {
        MessageType::ListServices, MessageType::DescribeService, MessageType::Open, MessageType::Close,
        MessageType::ScalarCall, MessageType::StructCall, MessageType::Subscribe, MessageType::Control,
        MessageType::ServiceList, MessageType::ServiceDescription, MessageType::OpenReply, MessageType::StatusReply,
        MessageType::ScalarReply, MessageType::StructReply, MessageType::ControlReply, MessageType::ErrorReply,
        MessageType::ServiceEvent
    };
    static_assert (std::size (types) == std::variant_size_v<Body>, "one type per body");
    return types[body.index()];
}

// The top bit marks what the daemon sends: `Control` (0x0010) is a request, `ControlReply`
// (0x8010) and `ServiceEvent` (0xC001) are not. Unknown types below 0x8000 count as requests too.
bool IsRequest (MessageType type)
{
    return uint16_t (type) < 0x8000;
}

const char* ControlCommandName (ControlCommand command)
{
    switch (command)
    {
        case ControlCommand::List: return "list";
        case ControlCommand::Plug: return "plug";
        case ControlCommand::Unplug: return "unplug";
        case ControlCommand::PowerCycle: return "power-cycle";
        case ControlCommand::Hold: return "hold";
        case ControlCommand::Release: return "release";
        case ControlCommand::SetFaults: return "set-faults";
        case ControlCommand::ClearFaults: return "clear-faults";
    }
    return "?";
}

bool Encode (const Message& message, std::vector<uint8_t>& out)
{
    if (! WithinLimits (message.body))
        return false;

    // An offset rather than a pointer, since appending may reallocate `out`.
    const size_t start = out.size();
    Writer w (out);
    w.U32 (0);   // the length, filled in below
    w.U16 (uint16_t (message.Type()));
    w.U32 (message.sequence);
    WriteBody (w, message.body);

    // Counts type, sequence and fields but not the length field. `ListServices` with the name "ab"
    // gives 6 + 4 + 2 = 12, and `out` grows by 16.
    const size_t bodySize = out.size() - start - lengthFieldSize;
    if (bodySize > maxBodySize)
    {
        // The size is known only after writing, so an oversized frame is cut off again and earlier
        // content of `out` remains.
        out.resize (start);
        return false;
    }
    for (size_t i = 0; i < lengthFieldSize; ++i)
        out[start + i] = uint8_t (bodySize >> (8 * i));
    return true;
}

DecodeResult Decode (const uint8_t* data, size_t size, Message& message)
{
    // Starts as `NeedMore` with nothing consumed, which is what the early returns for incomplete
    // input hand back.
    DecodeResult result;
    if (size < lengthFieldSize)
        return result;

    Reader lengthReader (data, lengthFieldSize);
    const uint32_t bodySize = lengthReader.U32();
    // Tested before asking whether the body has arrived; otherwise a huge length would keep the
    // caller waiting for bytes of a frame that can never be accepted. `consumed` stays 0 here.
    if (bodySize < bodyHeaderSize || bodySize > maxBodySize)
    {
        result.status = DecodeStatus::BadLength;
        result.error = bodySize < bodyHeaderSize ? "frame too short" : "frame too long";
        return result;
    }
    // The subtraction cannot wrap, because `size` was found to be at least 4 above.
    if (size - lengthFieldSize < bodySize)
        return result;

    // Set before the body is parsed, so a malformed frame can be skipped as well. From here the
    // reader sees this frame only, even when more follow in `data`.
    result.consumed = lengthFieldSize + bodySize;
    Reader r (data + lengthFieldSize, bodySize);
    const auto type = MessageType (r.U16());
    // The minimum length guarantees that type and sequence are both present, so an error reply can
    // name the request even if its fields are bad.
    result.sequence = r.U32();

    // Decoded into a local, so the caller's `message` changes only on `Complete`.
    Message decoded;
    decoded.sequence = result.sequence;
    if (! ReadBody (r, type, decoded.body))
    {
        result.status = DecodeStatus::Malformed;
        result.error = "unknown message type";
        return result;
    }
    if (! r.Ok() || ! r.AtEnd())
    {
        result.status = DecodeStatus::Malformed;
        result.error = r.Ok() ? "bytes left after the last field" : "truncated or invalid field";
        return result;
    }
    message = std::move (decoded);
    result.status = DecodeStatus::Complete;
    return result;
}
}
