// User-client connections: the register protocol, exclusive access, release
// when a client goes, bad calls and the faults that show through the calls.

#include "PlatformTestSupport.h"
#include "SimulatorHarness.h"

#include "Platform/CallDeadline.h"

#include <atomic>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace PlatformTest;

// Drives IOKit user-client calls against simulated units and checks the codes and values that come
// back. A test starts its own SimulatorHarness, opens a unit by its uid and keeps the connection
// handle for the calls that follow, while the harness's Control and Listing act on the unit from
// the other side. Two suites run one body over a table of rows, for firmware versions and for
// faults. A call that is given up costs the connection: later calls find no device, and the handle
// stays until it is closed.
struct RegisterCase
{
    // Also the value register 0x000 must give back.
    uint32_t firmware;
    uint16_t revision;
    uint32_t statusRegister;   // where the erase shows
};

// GoogleTest prints a row with this when a test fails; 0x01000007 reads "firmware 1000007".
std::ostream& operator<< (std::ostream& out, const RegisterCase& c)
{
    return out << "firmware " << std::hex << c.firmware;
}


// Holds no state: the test body starts a new simulator for each row, so a mode bit or an erase
// from one row can't show in the next.
class RegisterProtocol : public testing::TestWithParam<RegisterCase>
{
};

TEST_P (RegisterProtocol, VersionsHardwareModeAndStatusRegisters)
{
    const RegisterCase& c = GetParam();
    SimulatorHarness daemon ({ Unit ("u", 0xA108, c.revision, c.firmware) });
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-u", connection), kIOReturnSuccess);

    uint64_t value = 0;
    ASSERT_EQ (ReadRegister (connection, 0x000, value), kIOReturnSuccess);
    EXPECT_EQ (value, c.firmware);
    ASSERT_EQ (ReadRegister (connection, 0x004, value), kIOReturnSuccess);
    EXPECT_EQ (value, 0x00050006u);
    ASSERT_EQ (ReadRegister (connection, 0x00C, value), kIOReturnSuccess);
    // The revision lies in bits 4 to 19 and the hardware's low four bits read 3. For revision 1, a
    // value of 0x13 gives 1 after the shift and 3 under the mask.
    EXPECT_EQ (value >> 4 & 0xFFFF, c.revision);
    EXPECT_EQ (value & 0xF, 3u);

    // The update-mode registers keep their pattern and take bit 31.
    const uint32_t modeRegisters[] = { 0x500, 0x504, 0x508 };
    for (const uint32_t offset : modeRegisters)
    {
        uint64_t pattern = 0;
        ASSERT_EQ (ReadRegister (connection, offset, pattern), kIOReturnSuccess);
        // The two sides differ in bit 31 alone, so they are equal just when it is clear, whatever
        // the low 16 bits hold.
        EXPECT_EQ (pattern & 0x8000FFFF, pattern & 0xFFFF) << "bit 31 clear at first";
        // Writes the low half back with bit 31 added: a pattern of 0x1234 would go out as
        // 0x80001234. The read below must match in full, so bits 16 to 30 have to be zero.
        EXPECT_EQ (WriteRegister (connection, offset, (pattern & 0xFFFF) | 0x80000000), kIOReturnSuccess);
        ASSERT_EQ (ReadRegister (connection, offset, value), kIOReturnSuccess);
        EXPECT_EQ (value, (pattern & 0xFFFF) | 0x80000000);
    }

    // The erase (instant here) shows in all of bits 25-28 of the status register.
    EXPECT_EQ (Call (connection, Selector::startErase), kIOReturnSuccess);
    ASSERT_EQ (ReadRegister (connection, c.statusRegister, value), kIOReturnSuccess);
    EXPECT_EQ (value & 0x1E000000, 0x1E000000u);
    EXPECT_EQ (IOServiceClose (connection), kIOReturnSuccess);
}

// The first two rows are neighbouring versions on either side of the change: up to 0x01000007 the
// erase shows at 0x100, from 0x01000008 at 0x700.
INSTANTIATE_TEST_SUITE_P (Firmware, RegisterProtocol, testing::Values (
    RegisterCase { 0x01000007, 1, 0x100 },
    RegisterCase { 0x01000008, 1, 0x700 },
    RegisterCase { 0x02000103, 2, 0x700 }));

TEST (Connections, OneClientPerUnitAtATime)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007), Unit ("b", 0xA016, 1, 0x01000007) });
    io_connect_t first = 0;
    io_connect_t second = 0;
    io_connect_t other = 0;
    ASSERT_EQ (Open ("VRX-a", first), kIOReturnSuccess);
    EXPECT_EQ (Open ("VRX-a", second), kIOReturnExclusiveAccess);
    EXPECT_EQ (second, 0u);
    // The refusal is for one unit, not for the client: another unit opens while the first is held.
    EXPECT_EQ (Open ("VRX-b", other), kIOReturnSuccess);
    EXPECT_EQ (IOServiceClose (first), kIOReturnSuccess);
    EXPECT_EQ (Open ("VRX-a", second), kIOReturnSuccess);

    // A closed connection's handle is gone.
    uint64_t value = 0;
    // The unit is open again through the second handle by now, so this also shows that the old
    // handle doesn't lead to the new connection.
    EXPECT_EQ (ReadRegister (first, 0x000, value), kIOReturnBadArgument);
    IOServiceClose (second);
    IOServiceClose (other);

    // Another application holding the unit.
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Hold, "a"), "");
    EXPECT_EQ (Open ("VRX-a", first), kIOReturnExclusiveAccess);
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::Release, "a"), "");
    EXPECT_EQ (Open ("VRX-a", first), kIOReturnSuccess);
    IOServiceClose (first);
}

TEST (Connections, AClientThatDiesReleasesItsUnit)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    // Two pipes keep the processes in step: the child reports on the first that it has tried to
    // open the unit, and the parent tells it on the second to end.
    int opened[2];
    int finish[2];
    ASSERT_EQ (pipe (opened), 0);
    ASSERT_EQ (pipe (finish), 0);

    const pid_t child = fork();
    if (child == 0)
    {
        // Opens the unit, says so, and dies holding it when told to.
        io_connect_t connection = 0;
        // A byte is sent for a failed open too. The parent holds a write end of this pipe itself,
        // so it would see no end of file and would block in its read.
        const char result = Open ("VRX-a", connection) == kIOReturnSuccess ? 'y' : 'n';
        (void) write (opened[1], &result, 1);
        // Blocks with the unit open, so that the parent can find it taken.
        char go = 0;
        (void) read (finish[0], &go, 1);
        // Leaves without closing the connection and without running destructors, so the child's
        // copy of the harness is not torn down. The system closes its descriptors, which is the
        // release under test.
        _exit (0);
    }
    char result = 0;
    // Waits for the child's open; without it the parent could get to the unit first.
    ASSERT_EQ (read (opened[0], &result, 1), 1);
    EXPECT_EQ (result, 'y');

    io_connect_t connection = 0;
    EXPECT_EQ (Open ("VRX-a", connection), kIOReturnExclusiveAccess);
    (void) write (finish[1], "x", 1);
    int status = 0;
    // Once the child has been reaped its descriptors are closed, so the open that follows doesn't
    // race with its end.
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    IOServiceClose (connection);
    for (int fd : { opened[0], opened[1], finish[0], finish[1] })
        close (fd);
}

TEST (Connections, RefusedCallsChangeNothing)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    const io_service_t service = ServiceWithUid ("VRX-a");
    io_connect_t connection = 0;
    // Type 7 is not the unit's client type. The open right after it succeeds, so the refused one
    // has not taken the unit.
    EXPECT_EQ (IOServiceOpen (service, mach_task_self(), 7, &connection), kIOReturnUnsupported);
    ASSERT_EQ (IOServiceOpen (service, mach_task_self(), userClientType, &connection), kIOReturnSuccess);
    // The service reference is needed for opening alone; the connection is used long after it is
    // released.
    IOObjectRelease (service);

    // The unit is erased and put into programming first, so that the size is the one thing wrong
    // with the block below.
    ASSERT_EQ (Call (connection, Selector::startErase), kIOReturnSuccess);
    ASSERT_EQ (Call (connection, Selector::beginProgramming), kIOReturnSuccess);
    // One byte over the limit: 4097 bytes are refused, and the first 4096 of the same buffer are
    // accepted further down.
    const std::vector<uint8_t> tooLong (4097, 0x5A);
    EXPECT_NE (IOConnectCallStructMethod (connection, Selector::writeBlock, tooLong.data(), tooLong.size(), nullptr, nullptr),
               kIOReturnSuccess);
    // The count comes from the simulator, not from the call's result, so it shows that no part of
    // the refused block arrived.
    EXPECT_EQ (daemon.Listing ("a")["bytesReceived"].toString(), "0");
    EXPECT_EQ (IOConnectCallStructMethod (connection, Selector::writeBlock, tooLong.data(), 4096, nullptr, nullptr),
               kIOReturnSuccess);
    EXPECT_EQ (daemon.Listing ("a")["bytesReceived"].toString(), "4096");

    uint64_t value = 0;
    uint32_t outputs = 1;
    EXPECT_NE (IOConnectCallScalarMethod (connection, 99, nullptr, 0, &value, &outputs), kIOReturnSuccess);
    // One more than the sixteen scalars an IOKit call can take.
    const std::vector<uint64_t> seventeen (17, 0);
    EXPECT_EQ (IOConnectCallScalarMethod (connection, Selector::readRegister, seventeen.data(), 17, &value, &outputs),
               kIOReturnBadArgument);

    // More than a Mac passes in line is refused before it is sent, whatever the
    // selector; room for output a method does not return is refused by it.
    EXPECT_EQ (IOConnectCallStructMethod (connection, 99, tooLong.data(), tooLong.size(), nullptr, nullptr), kIOReturnBadArgument);
    uint8_t answer[4] = {};
    size_t answerSize = sizeof answer;
    EXPECT_EQ (IOConnectCallStructMethod (connection, Selector::writeBlock, tooLong.data(), 16, answer, &answerSize),
               kIOReturnBadArgument);
    const uint64_t read[] = { 0, 0x000 };
    uint64_t values[2] = {};
    // A register read gives one value, so room for two is one too many.
    uint32_t room = 2;
    EXPECT_EQ (IOConnectCallScalarMethod (connection, Selector::readRegister, read, 2, values, &room), kIOReturnBadArgument);
    // The refused 16-byte block was not counted either: the total is still 4096, not 4112.
    EXPECT_EQ (daemon.Listing ("a")["bytesReceived"].toString(), "4096");
    IOServiceClose (connection);
}

// A fault set with `ctl set-faults` and how it shows through one call.
struct FaultCase
{
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    const char* faults;   // JSON
    // Chooses the path through the test: readyForData is called in the middle of programming, and
    // other rows read the register at the offset.
    uint32_t selector;
    uint32_t offset;      // for register reads
    kern_return_t expected;
    // Signed and 64 bits wide, so that -1 stays apart from every 32-bit register value and from 0,
    // which the NeverReady row expects.
    int64_t expectedValue;   // the output scalar, -1: not checked
};

std::ostream& operator<< (std::ostream& out, const FaultCase& c)
{
    return out << c.name;
}


class Faults : public testing::TestWithParam<FaultCase>
{
};

TEST_P (Faults, ShowThroughTheCall)
{
    const FaultCase& c = GetParam();
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000103) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", c.faults), "");
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);

    // Set after the open, so that the 20 ms limit covers just the calls being checked. The row
    // with a 150 ms delay runs past it.
    const ScopedReplyTimeout shortWait (std::chrono::milliseconds (20));
    uint64_t value = 0;
    if (c.selector == Selector::readyForData)
    {
        // Takes the unit to the point where it is asked whether it is ready for data.
        ASSERT_EQ (Call (connection, Selector::startErase), kIOReturnSuccess);
        ASSERT_EQ (Call (connection, Selector::beginProgramming), kIOReturnSuccess);
        uint32_t outputs = 1;
        // Starts away from the expected 0, so a call that succeeds without writing its output
        // fails the test.
        value = 99;
        EXPECT_EQ (IOConnectCallScalarMethod (connection, c.selector, nullptr, 0, &value, &outputs), c.expected);
    }
    else
        EXPECT_EQ (ReadRegister (connection, c.offset, value), c.expected);
    // Rows whose call fails give -1, as there is no output to compare.
    if (c.expectedValue >= 0)
    {
        EXPECT_EQ (value, uint64_t (c.expectedValue));
    }
    IOServiceClose (connection);
}

// The first two rows set the same fault and read different registers: the named one fails and its
// neighbour still answers. The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P (Set, Faults, testing::Values (
    FaultCase { "FailingRead", R"({"failingReads": ["0x004"]})", Selector::readRegister, 0x004, kIOReturnIOError, -1 },
    FaultCase { "OtherReadsStillWork", R"({"failingReads": ["0x004"]})", Selector::readRegister, 0x000, kIOReturnSuccess, 0x02000103 },
    FaultCase { "NeverReady", R"({"neverReady": true})", Selector::readyForData, 0, kIOReturnSuccess, 0 },
    FaultCase { "SlowerThanTheTimeout", R"({"replyDelayMs": 150})", Selector::readRegister, 0x000, kIOReturnNotResponding, -1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Connections, EraseErrorBitsReplaceTheEraseDoneBits)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000103) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"eraseError": "0x00500000"})"), "");
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    // Starting succeeds although the erase goes wrong; the error shows in the status register
    // alone.
    ASSERT_EQ (Call (connection, Selector::startErase), kIOReturnSuccess);
    uint64_t status = 0;
    ASSERT_EQ (ReadRegister (connection, 0x700, status), kIOReturnSuccess);
    // The mask covers bits 18, 20, 22 and 23. The fault sets 20 and 22, so the other two must be
    // clear.
    EXPECT_EQ (status & 0x00D40000, 0x00500000u);
    // An erase counts as done when all four bits are set, so it is enough here that one of them is
    // missing.
    EXPECT_NE (status & 0x1E000000, 0x1E000000u);
    IOServiceClose (connection);
}

TEST (Connections, ASlowUnitAnswersWithinALongerTimeoutAndAVanishedDaemonIsNoDevice)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000103) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"replyDelayMs": 30})"), "");
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    uint64_t value = 0;
    // No shorter wait is set in this test, so the 30 ms delay fits within the usual time-out.
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnSuccess);
    EXPECT_EQ (value, 0x02000103u);

    // Stops the simulator while the connection is open, so the calls below meet a lost peer, not
    // an unknown handle.
    daemon.Stop();
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnNoDevice);
    EXPECT_EQ (IOServiceClose (connection), kIOReturnNoDevice);
    EXPECT_EQ (IOServiceClose (connection), kIOReturnBadArgument);   // the handle went all the same
}

// A call still unanswered at its thread's call deadline gives up as a timed
// out one does, and drops its connection (the late reply must not be taken
// for a later call's); the same call without the bound waits for the answer.
TEST (Connections, ACallGivesUpAtItsThreadsDeadline)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000103) });
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"replyDelayMs": 200})"), "");
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    uint64_t value = 0;
    {
        // The deadline is a point in time, 20 ms from now, and the reply takes 200 ms.
        const ScopedCallDeadline bound (std::chrono::steady_clock::now() + std::chrono::milliseconds (20));
        EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnNotResponding);
        // Asks for an hour inside the first bound, which must not put off the nearer deadline.
        const ScopedCallDeadline later (std::chrono::steady_clock::now() + std::chrono::hours (1));
        EXPECT_TRUE (ScopedCallDeadline::Current() < std::chrono::steady_clock::now() + std::chrono::seconds (1))
            << "a nested bound keeps the earlier deadline";
    }
    // Both bounds have ended with the block, so the thread has no deadline left to cut short the
    // calls below.
    EXPECT_FALSE (ScopedCallDeadline::Current().has_value());
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnNoDevice) << "the connection was dropped";
    EXPECT_EQ (IOServiceClose (connection), kIOReturnNoDevice);

    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    // The 200 ms delay is still set, so it was the deadline, not the fault, that ended the first
    // read.
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnSuccess);
    EXPECT_EQ (value, 0x02000103u);
    IOServiceClose (connection);
}

// A call of a thread whose calls are given up ends as aborted instead of
// waiting out the unit's reply (or the platform's time-out), and drops its
// connection; without the flag set the same call is answered.
TEST (Connections, ACallGivesUpWhenItsThreadsCallsAreCancelled)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000103) });
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    // Set after the open, which is then not slowed. A reply would take a minute, so a read that
    // waited for it would be plain to see.
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"replyDelayMs": 60000})"), "");
    uint64_t value = 0;
    // Declared outside both blocks, so that it outlives the objects that watch it. It is set
    // before the first read, which therefore gives up without another thread's help.
    std::atomic<bool> cancelled { true };
    {
        const ScopedCallCancel givenUp (cancelled);
        EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnAborted);
    }
    EXPECT_FALSE (ScopedCallCancel::Watched());
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnNoDevice) << "the connection was dropped";
    EXPECT_EQ (IOServiceClose (connection), kIOReturnNoDevice);

    // Without this the last read would wait out the minute's delay.
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::ClearFaults, "a"), "");
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    cancelled = false;
    {
        // Watched as before but with the flag down, which shows that watching alone doesn't stop a
        // call.
        const ScopedCallCancel givenUp (cancelled);
        EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnSuccess);
    }
    IOServiceClose (connection);
}

TEST (Connections, AForkedChildCannotUseItsParentsConnection)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA008, 1, 0x01000007) });
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);

    // Forks after the open, so that the child inherits both the handle and the socket behind it.
    const pid_t child = fork();
    if (child == 0)
    {
        // Each call the parent's socket would carry is refused; the handle goes with the close.
        uint64_t value = 0;
        const uint8_t block[16] = {};
        // The order matters: the first close is refused as not open but takes the handle away, so
        // the second one finds no such handle.
        const bool refused = ReadRegister (connection, 0x000, value) == kIOReturnNotOpen
                          && IOConnectCallStructMethod (connection, Selector::writeBlock, block, sizeof block, nullptr, nullptr) == kIOReturnNotOpen
                          && IOServiceClose (connection) == kIOReturnNotOpen
                          && IOServiceClose (connection) == kIOReturnBadArgument;
        // The result travels in the exit code, as an expectation that failed in the child would
        // not be counted in the parent.
        _exit (refused ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // Asks first whether the child exited by itself, so that one ended by a signal is not taken
    // for a success.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the child used the parent's connection";

    // The parent's connection is untouched and still its own.
    uint64_t value = 0;
    // Had the child's close reached the simulator, the unit would have been released and this read
    // would fail.
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnSuccess);
    EXPECT_EQ (value, 0x01000007u);
    EXPECT_EQ (IOServiceClose (connection), kIOReturnSuccess);
}

TEST (Connections, AConnectionWhoseReplyTimedOutIsDropped)
{
    SimulatorHarness daemon ({ Unit ("a", 0xA116, 2, 0x02000103) });
    io_connect_t connection = 0;
    ASSERT_EQ (Open ("VRX-a", connection), kIOReturnSuccess);
    ASSERT_EQ (daemon.Control (UnitWire::ControlCommand::SetFaults, "a", R"({"replyDelayMs": 200})"), "");

    // The wait of 20 ms starts after the open and is far below the 200 ms delay, so the first read
    // gives up while its reply is still to come.
    const ScopedReplyTimeout shortWait (std::chrono::milliseconds (20));
    uint64_t value = 0;
    EXPECT_EQ (ReadRegister (connection, 0x000, value), kIOReturnNotResponding);
    // The late reply never reaches a later call: the socket is gone, and the unit with it.
    EXPECT_EQ (ReadRegister (connection, 0x004, value), kIOReturnNoDevice);
    EXPECT_EQ (IOServiceClose (connection), kIOReturnNoDevice);
}
}
