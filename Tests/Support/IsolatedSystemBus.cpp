// Linked into test programs that build the panel: for the whole run the
// "system bus" is an address where none answers, so no test takes a sleep
// inhibitor from the machine's own logind. Tests of the sleep guard point it
// at a private bus of their own.

#include "Support/PrivateBus.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class IsolatedSystemBus final : public testing::Environment
{
public:
    void SetUp() override { nowhere = std::make_unique<ScopedSystemBus> (ScopedSystemBus::Nowhere()); }
    void TearDown() override { nowhere.reset(); }

private:
    std::unique_ptr<ScopedSystemBus> nowhere;
};

[[maybe_unused]] testing::Environment* const isolation = testing::AddGlobalTestEnvironment (new IsolatedSystemBus);
}
