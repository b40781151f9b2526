// How the client judges status words that no simulated unit produces: done
// and error bits at once, partial bit sets, and values beyond 32 bits, served
// by a scripted driver at the status register of a new client (0x700).

#include "ClientTestSupport.h"
#include "ScriptedDriver.h"

namespace
{
using namespace ClientTest;

constexpr uint32_t statusRegister = 0x700;

class StatusWord : public testing::Test
{
protected:
    StatusWord() : driver (Service())
    {
        client.Initialize (nullptr, nullptr);
        Connect (client, "VRX-scripted");
    }

    static UnitWire::ServiceRecord Service()
    {
        UnitWire::ServiceRecord service;
        service.serviceId = 3;
        service.parentId = 4;
        service.name = service.className = "VRX_Driver";
        service.deviceUid = "VRX-scripted";
        service.deviceId = std::vector<uint8_t> { 0x16, 0xA1 };
        return service;
    }

    ScriptedDriver driver;
    VRX_UpdateClientInterface client { std::chrono::milliseconds (0) };
};

TEST_F (StatusWord, TheEraseIsDoneWhenAllFourDoneBitsAreSetWhateverElseIs)
{
    struct Case
    {
        uint64_t word;
        ClientStatus status;
        bool erased;            // the caller set false
        const char* message;
    };
    const Case cases[] = {
        { 0x1E000000, ClientStatus::Ok, true, "VRX-scripted" },
        { 0x1ED40000, ClientStatus::Ok, true, "VRX-scripted" },                      // done wins over error bits
        { 0x0E400000, static_cast<ClientStatus> (0x0E400000), false, "Erase Error: 0e400000.\n" },
        { 0x00040000, static_cast<ClientStatus> (0x00040000), false, "Erase Error: 00040000.\n" },
        { 0x100800000, static_cast<ClientStatus> (0x00800000), false, "Erase Error: 100800000.\n" },   // printed whole
        { 0x16000000, ClientStatus::Ok, false, "VRX-scripted" },                     // three of four: still erasing
        { 0x00020000, ClientStatus::Ok, false, "VRX-scripted" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::hex << c.word);
        Connect (client, "VRX-scripted");   // resets the message
        driver.SetRegister (statusRegister, c.word);
        bool erased = false;
        EXPECT_EQ (client.CheckErase (erased), c.status);
        EXPECT_EQ (erased, c.erased);
        EXPECT_STREQ (client.GetMessage(), c.message);
    }
}

TEST_F (StatusWord, FinalisingSucceedsOnlyWithBit17AndAllThreeSuccessBits)
{
    struct Case
    {
        uint64_t word;
        ClientStatus status;
        const char* message;
    };
    const Case cases[] = {
        { 0x62020000, ClientStatus::Ok, "VRX-scripted" },
        { 0x7FFFFFFF, ClientStatus::Ok, "VRX-scripted" },
        { 0x42020000, ClientStatus::Timeout, "error (42020000)" },    // bit 29 missing: 1,000 re-reads, then given up
        { 0x62000000, ClientStatus::Timeout, "error (62000000)" },    // no bit 17: five pauses
        { 0x300000000, ClientStatus::Timeout, "error (300000000)" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::hex << c.word);
        Connect (client, "VRX-scripted");
        driver.SetRegister (statusRegister, c.word);
        EXPECT_EQ (client.FinalizeUpdate(), c.status);
        EXPECT_STREQ (client.GetMessage(), c.message);
    }
}
}
