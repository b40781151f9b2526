/*
 * Pins down the UnitWire frame format from both sides: messages go through Encode and back through
 * Decode, and hand-built frames show what Decode refuses. A frame is a four-byte length, then a
 * body of type, sequence and fields, with numbers stored low byte first. One list of sample bodies
 * feeds the round-trip and truncation tests. The others fix exact bytes, length limits and how a
 * reader gets past a bad frame to the next.
 */
#include "Wire/UnitWire.h"

#include <gtest/gtest.h>

namespace
{
using namespace UnitWire;
using Bytes = std::vector<uint8_t>;

// Encode appends to its output, so an empty vector ends up holding exactly one frame. A refused
// message is reported but doesn't stop the test, as ASSERT can't be used in a function that
// returns a value.
Bytes Frame (Body body, uint32_t sequence = 7)
{
    Message message;
    message.sequence = sequence;
    message.body = std::move (body);
    Bytes frame;
    EXPECT_TRUE (Encode (message, frame));
    return frame;
}

// A frame with a hand-made body: type, sequence 1, then `fields`.
Bytes RawFrame (uint16_t type, const Bytes& fields)
{
    // The length counts type, sequence and fields but not its own four bytes: fields { 1, 0 } give
    // 6 + 2 = 8, in a frame of 12 bytes.
    const uint32_t length = uint32_t (bodyHeaderSize + fields.size());
    Bytes frame { uint8_t (length), uint8_t (length >> 8), uint8_t (length >> 16), uint8_t (length >> 24),
                  uint8_t (type), uint8_t (type >> 8), 1, 0, 0, 0 };
    frame.insert (frame.end(), fields.begin(), fields.end());
    return frame;
}

ServiceRecord SampleService()
{
    ServiceRecord s;
    s.serviceId = 0x10001;
    s.parentId = 0x10002;
    s.name = serviceClassName;
    s.className = serviceClassName;
    s.deviceUid = "VRX-A008-0001";
    s.deviceId = Bytes { 0x08, 0xA0 };
    return s;
}

// The round-trip and truncation tests cover just what is listed here, so a new alternative of Body
// needs its own entry.
std::vector<Body> EveryKindOfBody()
{
    // Only the id is set, so empty strings are tried as well as the filled ones of SampleService.
    ServiceRecord bare;
    bare.serviceId = 3;
    return {
        ListServices { "VRX_Driver" },
        DescribeService { 9 },
        Open { 9, userClientType },
        Close { 4 },
        ScalarCall { 4, 14, { 0, 0x700 }, 1 },
        StructCall { 4, 28, Bytes (4096, 0xA5), 0 },
        Subscribe {},
        Control { ControlCommand::SetFaults, "a008", "{\"neverReady\": true}" },
        ServiceList { { SampleService(), bare } },
        ServiceDescription { Result::notFound, bare },
        OpenReply { Result::exclusiveAccess, 0 },
        StatusReply { Result::success },
        ScalarReply { Result::success, { 0x1E000000 } },
        StructReply { Result::badArgument, {} },
        ControlReply { Result::success, "[]" },
        ErrorReply { Result::badArgument, "frame too long" },
        ServiceEvent { ServiceEventKind::Removed, SampleService() },
    };
}

TEST (UnitWire, EveryMessageSurvivesTheRoundTrip)
{
    for (const Body& body : EveryKindOfBody())
    {
        const Bytes frame = Frame (body);
        Message decoded;
        const DecodeResult result = Decode (frame.data(), frame.size(), decoded);
        ASSERT_EQ (result.status, DecodeStatus::Complete) << "body " << body.index() << ": " << result.error;
        EXPECT_EQ (result.consumed, frame.size());
        EXPECT_EQ (decoded.sequence, 7u);
        EXPECT_EQ (decoded.body.index(), body.index());
        // Encoding the decoded message again compares the fields without needing operator== on the
        // bodies. A mistake made alike in both directions would still pass; the fixed bytes of the
        // next test catch that for ScalarCall.
        EXPECT_EQ (Frame (decoded.body), frame) << "body " << body.index();
    }
}

TEST (UnitWire, FieldsLandWhereTheyBelong)
{
    // 0x80005AC3 has bit 31 set, so the zeros after it show that inputs widen to eight bytes
    // without sign extension. The length is 2 + 4 + 4 + 4 + 4 + 3 * 8 + 4 = 46.
    const Bytes frame = Frame (ScalarCall { 0x01020304, 13, { 0, 0x504, 0x80005AC3 }, 0 }, 0x0A0B0C0D);
    const Bytes expected {
        46, 0, 0, 0,                    // body length
        0x05, 0x00,                     // ScalarCall
        0x0D, 0x0C, 0x0B, 0x0A,         // sequence
        0x04, 0x03, 0x02, 0x01,         // connection
        13, 0, 0, 0,                    // selector
        3, 0, 0, 0,                     // three inputs
        0, 0, 0, 0, 0, 0, 0, 0,
        0x04, 0x05, 0, 0, 0, 0, 0, 0,
        0xC3, 0x5A, 0x00, 0x80, 0, 0, 0, 0,
        0, 0, 0, 0 };                   // no outputs wanted
    EXPECT_EQ (frame, expected);
}

TEST (UnitWire, EveryTruncationAsksForMore)
{
    for (const Body& body : EveryKindOfBody())
    {
        const Bytes frame = Frame (body);
        // Starts at 0, where data() may be null, and passes through sizes below 4, where even the
        // length is incomplete.
        for (size_t size = 0; size < frame.size(); ++size)
        {
            // An exact-size copy, so that a read past the end shows under AddressSanitizer.
            const Bytes part (frame.begin(), frame.begin() + ptrdiff_t (size));
            Message decoded;
            ASSERT_EQ (Decode (part.data(), part.size(), decoded).status, DecodeStatus::NeedMore)
                << "body " << body.index() << " cut to " << size;
        }
    }
}

TEST (UnitWire, UnusableLengthsAreRefusedAtOnce)
{
    // Only the four length bytes are given, so the verdict can't wait for a body: NeedMore for
    // 0xFFFFFFFF would leave a reader waiting for 4 GiB.
    struct Case { uint32_t length; const char* why; };
    for (const Case c : { Case { 0, "empty" }, Case { 5, "shorter than type and sequence" },
                          Case { uint32_t (maxBodySize + 1), "one byte too long" }, Case { 0xFFFFFFFF, "huge" } })
    {
        const Bytes header { uint8_t (c.length), uint8_t (c.length >> 8), uint8_t (c.length >> 16), uint8_t (c.length >> 24) };
        Message decoded;
        EXPECT_EQ (Decode (header.data(), header.size(), decoded).status, DecodeStatus::BadLength) << c.why;
    }
}

TEST (UnitWire, MalformedBodiesAreSkippedWhole)
{
    const Bytes nul { 'a', 0, 'b' };
    struct Case { const char* why; Bytes frame; };
    const Case cases[] = {
        { "unknown type", RawFrame (0x0042, {}) },
        { "bytes after the last field", RawFrame (0x0004, { 1, 0, 0, 0, 9 }) },
        { "field cut short", RawFrame (0x0004, { 1, 0 }) },
        { "string longer than the frame", RawFrame (0x0001, { 0xFF, 0xFF, 0, 0, 'V' }) },
        { "string with a NUL", RawFrame (0x0001, { 3, 0, 0, 0, 'a', 0, 'b' }) },
        { "17 scalar inputs", RawFrame (0x0005, { 1, 0, 0, 0, 14, 0, 0, 0, 17, 0, 0, 0 }) },
        { "17 outputs wanted", RawFrame (0x0005, { 1, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0 }) },
        { "service count beyond the frame", RawFrame (0x8001, { 0xFF, 0xFF, 0xFF, 0x0F }) },
        { "presence byte 2", RawFrame (0x8002, { 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0 }) },
        { "unknown control command", RawFrame (0x0010, { 99, 0, 0, 0, 0, 0, 0, 0, 0 }) },
        { "unknown event kind", RawFrame (0xC001, { 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }) },
    };
    for (const auto& c : cases)
    {
        // With another frame right behind, a read past the bad frame's end finds real bytes. In
        // "field cut short", the fields 1, 0 would run on into the next length, 10, 0, and pass
        // for connection 0x000A0001 unless Decode stops at the frame's own end.
        Bytes stream = c.frame;
        const Bytes next = Frame (Close { 5 });
        stream.insert (stream.end(), next.begin(), next.end());

        Message decoded;
        const DecodeResult bad = Decode (stream.data(), stream.size(), decoded);
        ASSERT_EQ (bad.status, DecodeStatus::Malformed) << c.why;
        EXPECT_EQ (bad.consumed, c.frame.size()) << c.why;
        // The sequence is reported even though the body is refused, so a caller can tell which
        // message was bad.
        EXPECT_EQ (bad.sequence, 1u) << c.why;

        const DecodeResult good = Decode (stream.data() + bad.consumed, stream.size() - bad.consumed, decoded);
        ASSERT_EQ (good.status, DecodeStatus::Complete) << "the frame after " << c.why;
        EXPECT_EQ (std::get<Close> (decoded.body).connectionId, 5u);
    }
}

TEST (UnitWire, EncodeRefusesWhatCannotBeDecoded)
{
    // The two bytes already present show that a refused message leaves earlier output as it was.
    Bytes out { 1, 2 };
    Message tooLong;
    tooLong.body = StructCall { 1, 28, Bytes (maxBodySize, 0), 0 };
    EXPECT_FALSE (Encode (tooLong, out));
    Message tooManyInputs;
    tooManyInputs.body = ScalarCall { 1, 14, std::vector<uint64_t> (17, 0), 1 };
    EXPECT_FALSE (Encode (tooManyInputs, out));
    EXPECT_EQ (out, (Bytes { 1, 2 })) << "nothing appended";

    Message largest;
    // The 16 bytes are the connection, the selector, the data's length and the last number, four
    // each, which brings the body to exactly maxBodySize.
    largest.body = StructCall { 1, 28, Bytes (maxBodySize - bodyHeaderSize - 16, 0), 0 };
    EXPECT_TRUE (Encode (largest, out));
}
}
