// The store's test programs end with every pool's threads ended and gone, none but the main one
// left while the process exits (support/threads_left.h says why).
#include <gtest/gtest.h>

#include <QThreadPool>
#include <chrono>

#include "platform/long_lived_threads.h"
#include "store/async/store_thread_pools.h"
#include "support/threads_left.h"

namespace lorvex::testing {
namespace {

struct ProgramEnd final : ::testing::Environment {
  void TearDown() override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EXPECT_TRUE(platform::endLongLivedThreads(deadline)) << "pools still busy";
    QThreadPool* qtPool = QThreadPool::globalInstance();  // null once Qt has let it go
    EXPECT_TRUE(qtPool == nullptr || waitForPoolUntil(*qtPool, deadline)) << "Qt's pool still busy";
    EXPECT_EQ(threadsLeftAfter(std::chrono::seconds(2)), "") << "threads left running as the program exits";
  }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

}  // namespace
}  // namespace lorvex::testing
