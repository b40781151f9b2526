// Linked into the test programs that use the platform layer directly: every
// test must end with no CoreFoundation object (constants and run loops aside)
// and no IOKit handle more than it began with. The table of handles keeps a
// leaked one reachable, so LeakSanitizer alone would never say so. A test
// that leaves something behind is named at the end of the program, which
// then fails.

#include "Platform/IOKit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class LeakCheck final : public testing::EmptyTestEventListener
{
public:
    void OnTestStart (const testing::TestInfo&) override
    {
        objectsBefore = VrxLiveCFObjectCount();
        handlesBefore = VrxLiveIOHandleCount();
    }

    void OnTestEnd (const testing::TestInfo& test) override
    {
        const size_t objects = VrxLiveCFObjectCount();
        const size_t handles = VrxLiveIOHandleCount();
        if (objects > objectsBefore || handles > handlesBefore)
            leaks += std::string (test.test_suite_name()) + "." + test.name() + ": "
                   + std::to_string (objects - std::min (objects, objectsBefore)) + " CF objects, "
                   + std::to_string (handles - std::min (handles, handlesBefore)) + " IOKit handles left\n";
    }

    void Report() const { EXPECT_EQ (leaks, "") << "tests left objects behind"; }

private:
    size_t objectsBefore = 0;
    size_t handlesBefore = 0;
    std::string leaks;
};

struct Installed
{
    Installed()
    {
        auto* check = new LeakCheck();
        testing::UnitTest::GetInstance()->listeners().Append (check);
        testing::AddGlobalTestEnvironment (new Forward (*check));
    }

    // The environment gtest owns, reporting what the listener (which the
    // listener list owns) found.
    struct Forward final : testing::Environment
    {
        explicit Forward (LeakCheck& c) : check (c) {}
        void TearDown() override { check.Report(); }
        LeakCheck& check;
    };
};

[[maybe_unused]] const Installed installed;
}
