/*
 * Runs the server and its clients in a single thread over a real Unix socket: a client sends, the
 * test gives the server a few rounds that do not wait, then the client looks for the reply. A
 * request travels from the client through the server to the bus, or to RunControlCommand for
 * control requests, and its reply carries the same sequence number. Events carry sequence 0. Time
 * passes when a test advances the manual clock, and the server notices in its next round. The
 * later tests cover limits, refusals and dropped clients, and the last three check the rules for
 * the folder, the peer and the path without a server.
 */
#include "SimulatorTestSupport.h"

#include "Client/WireClient.h"
#include "Json/JsonText.h"
#include "Json/ControlCommands.h"
#include "Server/PeerCheck.h"
#include "Server/SocketPath.h"
#include "Server/UnitServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using namespace SimTest;
using namespace UnitWire;

// The daemon on a socket in a temporary folder, run step by step in the test's
// own thread: nothing waits for real time.
class ServerFixture : public testing::Test
{
protected:
    // The socket lies in "run", which the temporary folder does not yet contain, so the folder
    // must be prepared before the server can listen.
    ServerFixture()
    {
        EXPECT_EQ (bus.Plug (Unit (0xA008, 1, 0x01000007, "a")), "");
        EXPECT_EQ (bus.Plug (Unit (0xA116, 2, 0x02000103, "b")), "");
        EXPECT_EQ (PrepareSocketFolder (socketPath), "");
        EXPECT_EQ (server.Listen (socketPath), "");
    }

    // This returns before the server has run: the system completes the connection and keeps it in
    // the listen backlog. The server accepts it in a later round, which is why one thread is
    // enough.
    std::unique_ptr<WireClient> Connect()
    {
        auto client = std::make_unique<WireClient>();
        EXPECT_EQ (client->Connect (socketPath), "");
        return client;
    }

    // Runs the server until the client has the reply to `request`; events that
    // come first are kept in the client's `events`.
    Message Exchange (WireClient& client, const Body& request)
    {
        // 0 means the request was not sent. It is also the sequence of messages that answer no
        // request, so a real request must have another number.
        const uint32_t sequence = client.Send (request);
        EXPECT_NE (sequence, 0u);
        Message reply;
        // The limit turns a lost reply into a failed test instead of a hang.
        for (int round = 0; round < 50; ++round)
        {
            server.RunOnce (0);
            while (client.TryReceive (reply))
            {
                // Anything that is not this reply is kept, not dropped, so a test can later check
                // which events came in while it was asking for something else.
                if (reply.sequence == sequence && ! std::holds_alternative<ServiceEvent> (reply.body))
                    return reply;
                client.events.push_back (reply);
            }
        }
        ADD_FAILURE() << "no reply";
        return reply;
    }

    // A reply of the wrong type is reported as a failure, and an empty one is returned in its
    // place, so std::get cannot throw and the test goes on.
    template <typename Reply>
    Reply Ask (WireClient& client, const Body& request)
    {
        const Message reply = Exchange (client, request);
        EXPECT_TRUE (std::holds_alternative<Reply> (reply.body)) << "reply type " << reply.body.index();
        return std::holds_alternative<Reply> (reply.body) ? std::get<Reply> (reply.body) : Reply {};
    }

    // Goes through a listing over the socket, as a real client must. 0 stands for no such unit,
    // since this fixture's ids start at 1.
    uint32_t ServiceOf (WireClient& client, const std::string& uid)
    {
        for (const auto& service : Ask<ServiceList> (client, ListServices { serviceClassName }).services)
            if (service.deviceUid == uid)
                return service.serviceId;
        return 0;
    }

    // Looks the service up anew for each open, so it also works after a power-cycle has changed
    // the id.
    uint32_t OpenUnit (WireClient& client, const std::string& uid, uint32_t expected = Result::success)
    {
        const auto reply = Ask<OpenReply> (client, Open { ServiceOf (client, uid), userClientType });
        EXPECT_EQ (reply.result, expected) << uid;
        return reply.connectionId;
    }

    ScalarReply ReadRegister (WireClient& client, uint32_t connection, uint32_t offset)
    {
        return Ask<ScalarReply> (client, ScalarCall { connection, 14, { 0, offset }, 1 });
    }

    // Lets the server notice what the clients did (a closed socket, say).
    void Settle()
    {
        // Several rounds, because accepting a client and handling what it sent need not happen in
        // the same one. None of them waits.
        for (int round = 0; round < 5; ++round)
            server.RunOnce (0);
    }

    // The order of these members matters: each is built from those above it, and they are
    // destroyed in reverse. The server is therefore gone before the bus and clock it refers to,
    // and the folder is removed last.
    TemporaryFolder folder;
    const std::string socketPath = folder.path + "/run/units.sock";
    ManualClock clock;
    UnitBus bus { clock, 1 };
    UnitServer server { bus, clock, [this] (const Control& c) { return RunControlCommand (bus, c); } };
};

TEST_F (ServerFixture, SocketAndFolderArePrivate)
{
    struct stat info {};
    ASSERT_EQ (stat (socketPath.c_str(), &info), 0);
    EXPECT_TRUE (S_ISSOCK (info.st_mode));
    // The mask drops the file type and leaves the permission bits: 0600 lets the owner alone read
    // and write the socket, and 0700 lets the owner alone enter the folder.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    ASSERT_EQ (stat ((folder.path + "/run").c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (ServerFixture, AScanOverTheSocket)
{
    auto client = Connect();
    const auto services = Ask<ServiceList> (*client, ListServices { serviceClassName }).services;
    ASSERT_EQ (services.size(), 2u);
    EXPECT_EQ (services[0].deviceUid, "UID-a");
    EXPECT_EQ (services[0].deviceId, (Bytes { 0x08, 0xA0 }));
    EXPECT_TRUE (Ask<ServiceList> (*client, ListServices { "Other" }).services.empty());

    const auto description = Ask<ServiceDescription> (*client, DescribeService { services[1].serviceId });
    EXPECT_EQ (description.result, Result::success);
    EXPECT_EQ (description.service.deviceUid, "UID-b");

    const uint32_t connection = OpenUnit (*client, "UID-a");
    const auto version = ReadRegister (*client, connection, 0x000);
    EXPECT_EQ (version.result, Result::success);
    EXPECT_EQ (version.outputs, (std::vector<uint64_t> { 0x01000007 }));
    // The revision sits above four bits of sub-revision: revision 1 and the helper's sub-revision
    // 3 give 1 * 16 + 3 = 19.
    EXPECT_EQ (ReadRegister (*client, connection, 0x00C).outputs, (std::vector<uint64_t> { (1 << 4) | 3 }));
    EXPECT_EQ (Ask<StatusReply> (*client, Close { connection }).result, Result::success);
    // A closed connection id is no longer usable, even by the client that had it.
    EXPECT_EQ (ReadRegister (*client, connection, 0x000).result, Result::notOpen);
}

TEST_F (ServerFixture, ExclusiveAccessEndsWhenTheHolderGoesAway)
{
    auto holder = Connect();
    auto other = Connect();
    OpenUnit (*holder, "UID-a");
    OpenUnit (*other, "UID-a", Result::exclusiveAccess);

    // No Close is sent, so the end of the socket alone must free unit a.
    holder.reset();   // the holder dies without closing
    Settle();
    EXPECT_EQ (server.ClientCount(), 1u);
    OpenUnit (*other, "UID-a");

    // Holding and releasing are asked for by a third client. Unit a is refused because `other` has
    // just opened it, and unit b can be held because no one has it open.
    auto controller = Connect();
    EXPECT_NE (Ask<ControlReply> (*controller, Control { ControlCommand::Hold, "a", "" }).result, 0u)
        << "open by a client";
    EXPECT_EQ (Ask<ControlReply> (*controller, Control { ControlCommand::Hold, "b", "" }).result, 0u);
    OpenUnit (*other, "UID-b", Result::exclusiveAccess);
    EXPECT_EQ (Ask<ControlReply> (*controller, Control { ControlCommand::Release, "b", "" }).result, 0u);
    OpenUnit (*other, "UID-b");
}

TEST_F (ServerFixture, SubscribersHearRemovalThenArrival)
{
    auto watcher = Connect();
    // Waiting for this reply makes sure the subscription is in force before the power-cycle.
    EXPECT_EQ (Ask<StatusReply> (*watcher, Subscribe {}).result, Result::success);
    auto bystander = Connect();
    // The ids are asked for through the bystander. Had the watcher asked, Exchange could have
    // moved its events into `events`, and TryReceive below would find nothing.
    const uint32_t before = ServiceOf (*bystander, "UID-a");

    auto controller = Connect();
    EXPECT_EQ (Ask<ControlReply> (*controller, Control { ControlCommand::PowerCycle, "a", "" }).result, 0u);
    Settle();

    Message event;
    ASSERT_TRUE (watcher->TryReceive (event));
    ASSERT_TRUE (std::holds_alternative<ServiceEvent> (event.body));
    EXPECT_EQ (std::get<ServiceEvent> (event.body).kind, ServiceEventKind::Removed);
    EXPECT_EQ (std::get<ServiceEvent> (event.body).service.serviceId, before);
    EXPECT_EQ (std::get<ServiceEvent> (event.body).service.className, "VRX_Driver");
    ASSERT_TRUE (watcher->TryReceive (event));
    EXPECT_EQ (std::get<ServiceEvent> (event.body).kind, ServiceEventKind::Arrived);
    // The arrival must name the new service, the same one a fresh listing shows.
    EXPECT_EQ (std::get<ServiceEvent> (event.body).service.serviceId, ServiceOf (*bystander, "UID-a"));
    EXPECT_EQ (event.sequence, 0u);

    // Both places are checked, because the bystander's own listing just above would have moved an
    // event into `events`.
    EXPECT_FALSE (bystander->TryReceive (event)) << "only subscribers get events";
    EXPECT_TRUE (bystander->events.empty());
}

TEST_F (ServerFixture, AFullUpdateOverTheSocket)
{
    auto client = Connect();
    const uint32_t connection = OpenUnit (*client, "UID-a");
    // The calls keep a fixed order: selector 25, then 26, then the blocks with 28, then 27. The
    // status at 0x100 is read after the first and the last of them.
    EXPECT_EQ (Ask<ScalarReply> (*client, ScalarCall { connection, 25, {}, 0 }).result, Result::success);
    EXPECT_EQ (ReadRegister (*client, connection, 0x100).outputs.at (0), 0x1E000000u) << "old firmware: status at 0x100";
    EXPECT_EQ (Ask<ScalarReply> (*client, ScalarCall { connection, 26, {}, 0 }).result, Result::success);

    // One byte more than the 4096 a block may have. The refusal must not disturb the update, which
    // goes on below as if the call had not been made.
    EXPECT_EQ (Ask<StructReply> (*client, StructCall { connection, 28, Bytes (4097, 0), 0 }).result, Result::badArgument);
    // This image changes the device id as well as the version: the unit begins as 0xA008 and ends
    // as 0xA108.
    const Bytes& image = Image (firmwareA108Rev01);   // the TB3 upgrade
    // The image's size must be a multiple of 4096, or the last block's end would lie past the end
    // of the image.
    for (size_t at = 0; at < image.size(); at += 4096)
    {
        // Selector 29 is asked before each block and must answer 1 before the next one is sent.
        EXPECT_EQ (Ask<ScalarReply> (*client, ScalarCall { connection, 29, {}, 1 }).outputs.at (0), 1u);
        const StructCall block { connection, 28, Bytes (image.begin() + ptrdiff_t (at), image.begin() + ptrdiff_t (at + 4096)), 0 };
        // ASSERT stops at the first refused block, so one fault does not turn into a failure for
        // each block that follows.
        ASSERT_EQ (Ask<StructReply> (*client, block).result, Result::success);
    }
    EXPECT_EQ (Ask<ScalarReply> (*client, ScalarCall { connection, 27, {}, 0 }).result, Result::success);
    EXPECT_EQ (ReadRegister (*client, connection, 0x100).outputs.at (0), 0x62020000u);

    auto controller = Connect();
    EXPECT_EQ (Ask<ControlReply> (*controller, Control { ControlCommand::PowerCycle, "a", "" }).result, 0u);
    // The power-cycle left the old connection without a device, so the unit is opened again under
    // its new service. The new version and device id are read only then.
    const uint32_t fresh = OpenUnit (*client, "UID-a");
    EXPECT_EQ (ReadRegister (*client, fresh, 0x000).outputs.at (0), 0x02000103u);
    // Unit a is still first in the listing after its power-cycle, and its new id reads 08 A1, low
    // byte first.
    EXPECT_EQ (Ask<ServiceList> (*client, ListServices {}).services.at (0).deviceId, (Bytes { 0x08, 0xA1 }));
}

// A frame starts with a four-byte length, low byte first, that counts what follows it: two bytes
// of type and four of sequence, then the body. The first frame below has length 6, type 0x0042,
// sequence 9 and no body.
TEST_F (ServerFixture, MalformedFramesGetAnErrorAndServingGoesOn)
{
    auto client = Connect();
    // A whole frame of an unknown type: an error with its sequence, then business as usual.
    ASSERT_TRUE (client->SendBytes ({ 6, 0, 0, 0, 0x42, 0x00, 9, 0, 0, 0 }));
    Message reply;
    // Raw bytes are sent without Send, so there is no sequence number for Exchange to wait for and
    // the rounds are run by hand.
    for (int round = 0; round < 10 && ! client->TryReceive (reply); ++round)
        server.RunOnce (0);
    ASSERT_TRUE (std::holds_alternative<ErrorReply> (reply.body));
    EXPECT_EQ (reply.sequence, 9u);
    EXPECT_EQ (Ask<ServiceList> (*client, ListServices {}).services.size(), 2u);

    // A length no frame can have: an error, then the connection is closed.
    auto reckless = Connect();
    // Opening unit b gives the server something to release when it drops this client.
    OpenUnit (*reckless, "UID-b");
    // Read low byte first, the length is 0x7FFFFFFF, over two thousand million bytes. After such a
    // length the start of the next frame cannot be found, so the connection cannot go on, whereas
    // the unknown type above was a whole frame that could be skipped.
    ASSERT_TRUE (reckless->SendBytes ({ 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3 }));
    Settle();
    // The error must still arrive although the server closes the connection straight after it.
    ASSERT_TRUE (reckless->TryReceive (reply));
    EXPECT_TRUE (std::holds_alternative<ErrorReply> (reply.body));
    EXPECT_FALSE (reckless->TryReceive (reply));
    EXPECT_TRUE (reckless->IsClosed());
    EXPECT_EQ (server.ClientCount(), 1u);
    OpenUnit (*client, "UID-b");   // released with the dropped client

    // A client that stops half way through a frame holds up no one else.
    auto halfway = Connect();
    // The length promises 40 bytes and just two of them, the type, are sent.
    ASSERT_TRUE (halfway->SendBytes ({ 40, 0, 0, 0, 0x05, 0x00 }));
    Settle();
    EXPECT_EQ (Ask<ServiceList> (*client, ListServices {}).services.size(), 2u);
}

TEST_F (ServerFixture, SlowRepliesComeLateWithoutHoldingUpOthers)
{
    bus.Find ("a")->unit->Faults().replyDelayMs = 3000;
    auto slow = Connect();
    auto quick = Connect();
    // The listing is answered without the delay, although unit a is in it; opening the unit is
    // what waits.
    const uint32_t service = ServiceOf (*slow, "UID-a");

    // Sent without waiting for the reply: Exchange would run out of rounds, because the clock
    // stands still until the test moves it.
    const uint32_t sequence = slow->Send (Open { service, userClientType });
    Settle();
    Message reply;
    EXPECT_FALSE (slow->TryReceive (reply));
    EXPECT_EQ (Ask<ServiceList> (*quick, ListServices {}).services.size(), 2u);

    // The limit is tested to the millisecond: nothing after 2999 ms, the reply at exactly 3000.
    // The server has to run after each step, as moving the clock does not send anything.
    clock.Advance (std::chrono::milliseconds (2999));
    Settle();
    EXPECT_FALSE (slow->TryReceive (reply));
    clock.Advance (std::chrono::milliseconds (1));
    Settle();
    ASSERT_TRUE (slow->TryReceive (reply));
    EXPECT_EQ (reply.sequence, sequence);
    EXPECT_EQ (std::get<OpenReply> (reply.body).result, Result::success);
}

TEST_F (ServerFixture, PeersOfOtherUsersAreRefused)
{
    // The policy now refuses everyone, so the test needs no second user. It is set before the
    // client connects, because the peer is judged when it is accepted.
    server.SetPeerPolicy ([] (uid_t) { return false; });
    auto stranger = Connect();
    Settle();
    Message reply;
    // The client's connect succeeds all the same, and the refusal comes as one error message
    // followed by the end of the connection.
    ASSERT_TRUE (stranger->TryReceive (reply));
    ASSERT_TRUE (std::holds_alternative<ErrorReply> (reply.body));
    EXPECT_EQ (std::get<ErrorReply> (reply.body).result, Result::notPrivileged);
    EXPECT_FALSE (stranger->TryReceive (reply));
    EXPECT_TRUE (stranger->IsClosed());
    EXPECT_EQ (server.ClientCount(), 0u);
}

TEST_F (ServerFixture, OneDaemonPerSocket)
{
    // The second server gets a bus of its own, with no units, as this test is about the socket
    // path alone.
    UnitBus otherBus (clock);
    UnitServer second (otherBus, clock, {});
    // The fixture's server listens but is not being run at this moment, and must still count as
    // alive.
    EXPECT_NE (second.Listen (socketPath), "") << "a live daemon keeps its socket";

    // A socket file left behind by a daemon that died is taken over.
    const std::string stalePath = folder.path + "/run/stale.sock";
    // Binding creates the socket file and closing the descriptor does not remove it, which leaves
    // the same trace as a daemon that died.
    const int dead = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // snprintf cuts a path that is too long and ends it with a zero, so the fixed array cannot
    // overflow.
    std::snprintf (address.sun_path, sizeof address.sun_path, "%s", stalePath.c_str());
    ASSERT_EQ (bind (dead, reinterpret_cast<const sockaddr*> (&address), sizeof address), 0);
    close (dead);
    EXPECT_EQ (second.Listen (stalePath), "");

    // A new server is used because the second one is now listening. The path names a folder, which
    // must be refused and not cleared away like a stale socket.
    UnitServer third (otherBus, clock, {});
    EXPECT_NE (third.Listen (folder.path + "/run"), "") << "not a socket";
}

TEST_F (ServerFixture, IdleAndHalfSentClientsAreDropped)
{
    // The four clients differ in what may excuse silence. `idle` has no excuse, `watcher` has
    // subscribed and `holder` has a unit open. `halfway` has subscribed too, so the half-sent
    // frame alone can get it dropped.
    auto idle = Connect();
    auto halfway = Connect();
    auto watcher = Connect();
    auto holder = Connect();
    EXPECT_EQ (Ask<StatusReply> (*watcher, Subscribe {}).result, Result::success);
    EXPECT_EQ (Ask<StatusReply> (*halfway, Subscribe {}).result, Result::success);
    OpenUnit (*holder, "UID-a");
    clock.Advance (std::chrono::seconds (20));
    // This starts the half-sent frame at 20 s, so its own 30 s end at 50 s.
    ASSERT_TRUE (halfway->SendBytes ({ 40, 0, 0, 0, 0x05, 0x00 }));
    Settle();
    EXPECT_EQ (server.ClientCount(), 4u);

    // Now at 30 s: `idle` has been silent for the full time, but the half-sent frame is just 10 s
    // old.
    clock.Advance (std::chrono::seconds (10));
    Settle();
    EXPECT_EQ (server.ClientCount(), 3u) << "30 s without a frame and holding nothing";
    // Now at 50 s: the half-sent frame is 30 s old and its client goes.
    clock.Advance (std::chrono::seconds (20));
    Settle();
    EXPECT_EQ (server.ClientCount(), 2u) << "a frame left half sent for 30 s";

    // A subscriber and the holder of a unit may wait as long as they like.
    clock.Advance (std::chrono::hours (1));
    Settle();
    EXPECT_EQ (server.ClientCount(), 2u);
    // The holder was not only kept but still has its unit: another client cannot open it.
    OpenUnit (*watcher, "UID-a", Result::exclusiveAccess);
}

TEST_F (ServerFixture, OneClientTooManyIsToldSo)
{
    std::vector<std::unique_ptr<WireClient>> clients;
    for (size_t i = 0; i < UnitServer::maxClients; ++i)
    {
        clients.push_back (Connect());
        server.RunOnce (0);   // accepts before the listen backlog fills
    }
    ASSERT_EQ (server.ClientCount(), UnitServer::maxClients);

    // The extra client has to be accepted before it can be told why it is refused, yet it is not
    // counted among the clients.
    auto extra = Connect();
    Settle();
    Message reply;
    ASSERT_TRUE (extra->TryReceive (reply));
    ASSERT_TRUE (std::holds_alternative<ErrorReply> (reply.body));
    // The client has asked for nothing, so the error carries sequence 0.
    EXPECT_EQ (reply.sequence, 0u);
    EXPECT_EQ (std::get<ErrorReply> (reply.body).result, Result::noResources);
    EXPECT_EQ (std::get<ErrorReply> (reply.body).message, "too many clients");
    EXPECT_EQ (server.ClientCount(), UnitServer::maxClients);
}

TEST_F (ServerFixture, ClientsLeavingMakeRoomForOneArrivingInTheSameRound)
{
    std::vector<std::unique_ptr<WireClient>> clients;
    for (size_t i = 0; i < UnitServer::maxClients; ++i)
    {
        clients.push_back (Connect());
        server.RunOnce (0);
    }
    ASSERT_EQ (server.ClientCount(), UnitServer::maxClients);

    // The server sees every one of them gone and the newcomer in one poll.
    clients.clear();
    // One single round now sees all the places taken and a newcomer waiting. The departed must be
    // counted out before the newcomer is judged, or it would be refused as one too many although
    // the server is empty.
    auto newcomer = Connect();
    server.RunOnce (0);
    EXPECT_EQ (server.ClientCount(), 1u);

    EXPECT_EQ (Ask<ServiceList> (*newcomer, ListServices { serviceClassName }).services.size(), 2u);
}

TEST_F (ServerFixture, ARefusedClientHearsWhy)
{
    // What `ctl` prints: the daemon's own words, not "connection closed".
    server.SetPeerPolicy ([] (uid_t) { return false; });
    auto stranger = Connect();
    Settle();
    Message reply;
    // The server has already sent its error and closed the connection before this request is made.
    // Call must hand over the error that is waiting, although it has sequence 0 and the request
    // can no longer be answered.
    ASSERT_EQ (stranger->Call (Control { ControlCommand::List, "", "" }, reply, 0), "");
    ASSERT_TRUE (std::holds_alternative<ErrorReply> (reply.body));
    EXPECT_EQ (std::get<ErrorReply> (reply.body).message, "this daemon serves only its own user");
}

TEST_F (ServerFixture, OutOfDescriptorsTheWaitingClientIsRefusedNotSpunOn)
{
    // A daemon that has served a while (UBSan checks a virtual call's type
    // once, and needs descriptors for that).
    server.RunOnce (0);
    auto waiting = Connect();   // in the listen backlog until the server accepts

    // Use up every descriptor the process may have.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // A low soft limit keeps the filling loop short. The hard limit is left as it was, so the
    // process may raise the soft one again afterwards.
    tight.rlim_cur = 256;
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &tight), 0);
    std::vector<int> filler;
    // Opens the null device until the system refuses, which is the sign that no descriptor is
    // left.
    for (int fd; (fd = open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back (fd);

    // A connection that cannot be accepted stays ready, so each later poll would return at once
    // and the server would spin. One round must be enough to refuse it.
    server.RunOnce (0);
    // The count is noted now and checked later, once the descriptors are back, since reporting a
    // failure may need one itself.
    const size_t clientsWhileFull = server.ClientCount();

    for (const int fd : filler)
        close (fd);
    setrlimit (RLIMIT_NOFILE, &saved);

    EXPECT_EQ (clientsWhileFull, 0u);
    Message reply;
    // The error was sent while no descriptor was free, so the refusal did not depend on the filler
    // being closed.
    ASSERT_TRUE (waiting->TryReceive (reply, 1000)) << "refused at once, not left in the backlog";
    ASSERT_TRUE (std::holds_alternative<ErrorReply> (reply.body));
    EXPECT_EQ (std::get<ErrorReply> (reply.body).result, Result::noResources);

    // The spare descriptor is back: the next client is served.
    auto next = Connect();
    EXPECT_EQ (Ask<ServiceList> (*next, ListServices {}).services.size(), 2u);
}

TEST_F (ServerFixture, AListingOfEveryUnitWithEveryFaultFitsOneFrame)
{
    // Builds 32 register offsets, 0 to 124 in steps of 4, to make the list of failing reads long.
    std::string reads;
    for (int i = 0; i < 32; ++i)
        reads += (i == 0 ? "\"" : ", \"") + std::to_string (i * 4) + "\"";
    auto controller = Connect();
    for (size_t i = bus.Slots().size(); i < UnitBus::maxUnits; ++i)
    {
        // 63 letters and one that differs for each unit make keys of 64 characters that are still
        // unique. The fixture's two units take the first slots, so the last letters start at C.
        const std::string key = std::string (63, 'k') + char ('A' + i);
        // The values are chosen for length: a uid of 255 characters and 4294967295, the largest
        // 32-bit number. The reply delay is named but 0, so it adds to the text without holding up
        // replies.
        const std::string unit = R"({"uid": ")" + std::string (255, 'u') + R"(", "deviceId": "0xA008", "faults": {
            "failingReads": [)" + reads + R"(], "eraseError": "0x00D40000", "neverReady": true,
            "finaliseNeverFinishes": true, "finaliseFails": true, "vanishAfterBlocks": 4294967295,
            "noDeviceUid": true, "noDeviceId": true, "replyDelayMs": 0, "refuseOpen": "0xE00002E2",
            "goneAnswer": "0xE00002D9"}})";
        // Comparing the text and not the result makes a failure show the reason for the refusal.
        ASSERT_EQ (Ask<ControlReply> (*controller, Control { ControlCommand::Plug, key, unit }).text, "");
    }
    const auto listing = Ask<ControlReply> (*controller, Control { ControlCommand::List, "", "" });
    // The message is cut to 80 characters, as a full listing would flood the output.
    EXPECT_EQ (listing.result, Result::success) << listing.text.substr (0, 80);
    // Parsing proves that the listing arrived whole: a text cut short would not parse and would
    // have size 0.
    EXPECT_EQ (juce::JSON::parse (juce::String (listing.text)).size(), int (UnitBus::maxUnits));
}

TEST (SocketFolder, ClientsTrustOnlyTheDaemonsOwnFolderRule)
{
    TemporaryFolder folder;
    const std::string own = folder.path + "/own";
    const std::string link = folder.path + "/link";
    const std::string file = folder.path + "/file";
    ASSERT_EQ (mkdir (own.c_str(), 0700), 0);
    // The link leads to the good folder, so its refusal is due to the link itself and not to what
    // lies behind it.
    ASSERT_EQ (symlink (own.c_str(), link.c_str()), 0);
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream (file) << "not a folder";

    EXPECT_EQ (CheckSocketFolder (own + "/units.sock"), "");
    EXPECT_NE (CheckSocketFolder (link + "/units.sock"), "") << "a symbolic link";
    EXPECT_NE (CheckSocketFolder (file + "/units.sock"), "") << "not a folder";
    EXPECT_NE (CheckSocketFolder (folder.path + "/missing/units.sock"), "");
    // Giving a folder to another user takes root, so this part is skipped in an ordinary run.
    if (geteuid() == 0)
    {
        const std::string foreign = folder.path + "/foreign";
        ASSERT_EQ (mkdir (foreign.c_str(), 0700), 0);
        ASSERT_EQ (chown (foreign.c_str(), 65534, 65534), 0);
        EXPECT_NE (CheckSocketFolder (foreign + "/units.sock"), "") << "another user's folder";
    }
}

TEST (PeerCheck, OwnUserAndRootOnly)
{
    // The peer comes first, then the daemon's own user. The rule is not symmetric: root may talk
    // to user 1000's daemon, but user 1000 may not talk to root's.
    struct Case { uid_t peer; uid_t own; bool allowed; };
    for (const Case c : { Case { 1000, 1000, true }, Case { 0, 1000, true }, Case { 1001, 1000, false },
                          Case { 0, 0, true }, Case { 1000, 0, false } })
        EXPECT_EQ (IsPeerAllowed (c.peer, c.own), c.allowed) << c.peer << " to " << c.own;
}

TEST (SocketPath, EnvironmentDecides)
{
    const char* savedSocket = std::getenv ("VRX_UNIT_SOCKET");
    const char* savedRuntime = std::getenv ("XDG_RUNTIME_DIR");
    // The values are copied because setenv and unsetenv may invalidate what getenv returned. After
    // this the old pointers serve only to tell whether a variable was set.
    const std::string keepSocket = savedSocket ? savedSocket : "";
    const std::string keepRuntime = savedRuntime ? savedRuntime : "";

    // A null pointer means the variable is unset, which is not the same as set to an empty text.
    struct Case { const char* socket; const char* runtime; std::string expected; };
    // The socket variable wins over the runtime folder, and the folder in /tmp comes last, with
    // the user's id in its name so that users do not share it. The last two cases expect the same
    // path: an empty variable counts as unset.
    const Case cases[] = {
        { "/x/mine.sock", "/run/user/7", "/x/mine.sock" },
        { nullptr, "/run/user/7", "/run/user/7/vrx-units.sock" },
        { "", "", "/tmp/vrx-units-" + std::to_string (getuid()) + "/units.sock" },
        { nullptr, nullptr, "/tmp/vrx-units-" + std::to_string (getuid()) + "/units.sock" },
    };
    for (const auto& c : cases)
    {
        c.socket ? setenv ("VRX_UNIT_SOCKET", c.socket, 1) : unsetenv ("VRX_UNIT_SOCKET");
        c.runtime ? setenv ("XDG_RUNTIME_DIR", c.runtime, 1) : unsetenv ("XDG_RUNTIME_DIR");
        EXPECT_EQ (DefaultSocketPath(), c.expected);
    }
    // Puts the environment back, unset where it was unset, because other tests in the same process
    // would inherit the last case.
    savedSocket ? setenv ("VRX_UNIT_SOCKET", keepSocket.c_str(), 1) : unsetenv ("VRX_UNIT_SOCKET");
    savedRuntime ? setenv ("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1) : unsetenv ("XDG_RUNTIME_DIR");
}
}
