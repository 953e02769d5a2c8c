// The application's test programs end as lorvex's main() does: every thread ended and joined, none
// but the main one left while the process exits (LeakSanitizer's exit check crashes on one). Qt's
// D-Bus connection thread (a file manager asked over D-Bus) has no public end; Qt joins it at exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <string>

#include "store/async/store_thread_pools.h"
#include "support/threads_left.h"
#include "ui/support/ui_test_application.h"

namespace lorvex::app::testing {
namespace {

struct ProgramEnd final : ::testing::Environment {
  void TearDown() override {
    if (QCoreApplication::instance() != nullptr) ui::testing::drainUiEvents();  // may hand pools jobs
    EXPECT_TRUE(endProgramThreads(std::chrono::steady_clock::now() + std::chrono::seconds(10)))
        << "pools still busy";
    const std::string left = lorvex::testing::threadsLeftAfter(std::chrono::seconds(2), "QDBusConnection");
    EXPECT_EQ(left, "") << "threads left running as the program exits";
  }
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

}  // namespace
}  // namespace lorvex::app::testing
