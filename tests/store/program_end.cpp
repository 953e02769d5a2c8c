// The store's test programs end with every pool's threads ended and gone, none but the main one
// left while the process exits (support/threads_left.h says why).
#include <gtest/gtest.h>

#include <chrono>

#include "store/async/store_thread_pools.h"
#include "support/threads_left.h"

namespace lorvex::testing {
namespace {

struct ProgramEnd final : ::testing::Environment {
  void TearDown() override {
    EXPECT_TRUE(endProgramThreads(std::chrono::steady_clock::now() + std::chrono::seconds(10)))
        << "pools still busy";
    EXPECT_EQ(threadsLeftAfter(std::chrono::seconds(2)), "") << "threads left running as the program exits";
  }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

}  // namespace
}  // namespace lorvex::testing
