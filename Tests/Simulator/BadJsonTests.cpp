// Valid JSON of the wrong shape, nesting too deep, integers beyond 64 bits and
// oversized text: one table per kind of input, each refused with a reason.

#include "SimulatorTestSupport.h"

#include "Json/ControlCommands.h"
#include "Json/JsonText.h"
#include "Json/StateFolder.h"
#include "Json/UnitJson.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using namespace SimTest;

// The reason is matched as a substring, so the rest of a message may change without breaking the
// table.
struct BadInput
{
    const char* name;
    std::string text;
    const char* reason;   // a part of the error text
};

// Nested (2) gives "[[]]". The brackets balance, so the depth is all there is to refuse. At 200000
// levels, a parser that recursed without a limit would risk running out of stack.
std::string Nested (size_t depth)
{
    return std::string (depth, '[') + std::string (depth, ']');
}

// FailingReads (3) gives ["0", "4", "8"]: distinct, word-aligned offsets as decimal strings, so
// neither duplicates nor alignment can be the cause of a refusal.
std::string FailingReads (int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i == 0 ? "\"" : ", \"") + std::to_string (i * 4) + "\"";
    return "[" + list + "]";
}

TEST (BadJson, UnitFilesAreRefusedWithAReason)
{
    // The numbers sit just past a limit. 2^64 + 7 would become 7 if it wrapped to 64 bits, 2^63 is
    // one more than a signed 64-bit integer holds, and 33 failing reads are one over 32. The
    // padding alone is maxSize long, so the text around it takes the total over.
    const BadInput cases[] = {
        { "unit is a list", R"({"units": [[]]})", "must be a JSON object" },
        { "faults are a list", R"({"units": [{"key": "k", "faults": []}]})", "must be a JSON object" },
        { "units is an object", R"({"units": {}})", "\"units\" list" },
        { "nested too deep", "{\"units\": " + Nested (200000) + "}", "levels deep" },
        { "firmware of 2^64 + 7", R"({"units": [{"key": "k", "firmware": 18446744073709551623}]})", "too large" },
        { "eraseMs of 2^63", R"({"units": [{"key": "k", "eraseMs": 9223372036854775808}]})", "too large" },
        { "too many failing reads", "{\"units\": [{\"key\": \"k\", \"faults\": {\"failingReads\": " + FailingReads (33) + "}}]}",
          "at most 32" },
        { "more than 1 MiB", "{\"units\": [], \"padding\": \"" + std::string (JsonText::maxSize, 'x') + "\"}", "KiB" },
    };
    for (const auto& c : cases)
    {
        // A new list for each case, so the emptiness check below speaks for that case alone.
        std::vector<UnitDescription> units;
        const juce::String error = UnitJson::ParseUnitFile (juce::String (c.text), units);
        EXPECT_TRUE (error.contains (c.reason)) << c.name << ": " << error;
        EXPECT_TRUE (units.empty()) << c.name;
    }

    // The accepted side of the limits: exactly 32 reads, and 60 lists inside the outer object,
    // which makes 61 levels.
    std::vector<UnitDescription> units;
    EXPECT_EQ (UnitJson::ParseUnitFile ("{\"units\": [{\"key\": \"k\", \"faults\": {\"failingReads\": " + FailingReads (32)
                                            + "}}], \"deep\": " + Nested (60) + "}", units), "")
        << "32 failing reads and sane nesting are fine";
}

TEST (BadJson, ControlArgumentsAreRefusedByTheDaemon)
{
    ManualClock clock;
    UnitBus bus (clock);
    // SetFaults needs a unit that exists; otherwise it could be refused for its target and not for
    // its argument.
    ASSERT_EQ (bus.Plug (Unit (0xA008, 1, 0x01000007, "a008")), "");
    using C = UnitWire::ControlCommand;
    struct Case { C command; const char* target; std::string argument; const char* reason; };
    // The byte C0 cannot occur in UTF-8, and ED A0 80 would encode the surrogate U+D800, which
    // UTF-8 forbids. The second kind looks well formed to a check that only counts continuation
    // bytes.
    const Case cases[] = {
        { C::Plug, "k", "[]", "must be a JSON object" },
        { C::Plug, "k", "{\"uid\": \"\xC0\xC0\xC0\xC0\"}", "not UTF-8" },
        { C::SetFaults, "a008", "{\"x\": \"\xED\xA0\x80\"}", "not UTF-8" },
        { C::SetFaults, "a008", "[]", "must be a JSON object" },
        { C::SetFaults, "a008", "[1, 2]", "must be a JSON object" },
        { C::Plug, "k", Nested (200000), "levels deep" },
        { C::Plug, "k", R"({"firmware": 18446744073709551623})", "too large" },
        { C::SetFaults, "a008", "{\"failingReads\": " + FailingReads (1024) + "}", "at most 32" },
    };
    for (const auto& c : cases)
    {
        const UnitWire::ControlReply reply = RunControlCommand (bus, { c.command, c.target, c.argument });
        // A result other than 0 is a refusal. The argument is cut to 40 characters because one of
        // them is 400000 long.
        EXPECT_NE (reply.result, 0u) << c.argument.substr (0, 40);
        EXPECT_NE (reply.text.find (c.reason), std::string::npos) << reply.text;
    }
    // The refused commands left nothing behind: no unit "k" was plugged in and a008 has no faults.
    EXPECT_EQ (bus.Slots().size(), 1u);
    EXPECT_FALSE (bus.Find ("a008")->unit->Description().faults.Any());
}

// A saved state in a temporary folder, written as a test needs it.
class BadStateFile : public testing::Test
{
protected:
    // Replaces a file of the same name. The stream is a temporary, so the file is flushed and
    // closed when the statement ends and Load can read it at once; binary mode keeps the bytes as
    // given.
    void Write (const std::string& name, const std::string& bytes)
    {
        std::ofstream (folder.path + "/" + name, std::ios::binary) << bytes;
    }

    // Builds a new clock, bus and StateFolder on each call, so the folder's files are all that
    // carries over from one case to the next. An empty string means success.
    juce::String Load()
    {
        ManualClock clock;
        UnitBus bus (clock);
        StateFolder state { juce::File (folder.path) };
        return state.Load (bus);
    }

    TemporaryFolder folder;
};

TEST_F (BadStateFile, IsAnErrorNamingTheFile)
{
    const Bytes& image = Image (firmwareA008);
    // The first 4096 bytes of a real image: its start is genuine and the rest is cut off.
    const std::string damaged (image.begin(), image.begin() + 4096);
    // Two store names point outside the folder and must be refused for their path. Reading
    // /dev/zero would not come to an end, so a size check after reading would be too late.
    const BadInput cases[] = {
        { "faults are a list", R"([{"key": "k", "faults": []}])", "must be a JSON object" },
        { "unit is a list", R"([[]])", "must be a JSON object" },
        { "nested too deep", Nested (200000), "levels deep" },
        { "firmware of 2^64 + 7", R"([{"key": "k", "firmware": 18446744073709551623}])", "too large" },
        { "unknown store", R"([{"key": "k", "store": "tape"}])", "\"store\"" },
        { "missing store file", R"([{"key": "k", "store": "image", "storeFile": "0.store"}])", "0.store: No such file" },
        { "no store file named", R"([{"key": "k", "store": "image"}])", "storeFile" },
        { "store outside the folder", R"([{"key": "k", "store": "image", "storeFile": "../../etc/passwd"}])", "in the state folder" },
        { "store is a device", R"([{"key": "k", "store": "image", "storeFile": "/dev/zero"}])", "in the state folder" },
        { "damaged store", R"([{"key": "k", "store": "image", "storeFile": "damaged.store"}])", "damaged.store: not a whole firmware image" },
        { "store too large", R"([{"key": "k", "store": "image", "storeFile": "big.store"}])", "big.store: larger than" },
    };
    // Both store files are written once and stay in place, while units.json is replaced for each
    // case.
    Write ("damaged.store", damaged);
    // One byte over the capacity, the smallest size that must be refused.
    Write ("big.store", std::string (SimulatedUnit::storeCapacity + 1, '\0'));
    for (const auto& c : cases)
    {
        Write ("units.json", c.text);
        const juce::String error = Load();
        EXPECT_TRUE (error.contains (c.reason)) << c.name << ": " << error;
        EXPECT_TRUE (error.contains (folder.path)) << c.name << ": " << error;
    }
    // An empty list in the same folder loads, so the refusals above came from the contents and not
    // from the folder.
    Write ("units.json", "[]");
    EXPECT_EQ (Load(), "");
}
}
