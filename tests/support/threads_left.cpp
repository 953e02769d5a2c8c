#include "support/threads_left.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lorvex::testing {

std::string threadsLeftAfter(std::chrono::steady_clock::duration grace, std::string_view ignoredPrefix) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  const std::string self = std::to_string(::gettid());
  std::string left;
  do {
    left.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (task.path().filename() == self) continue;
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      if (ignoredPrefix.empty() || !name.starts_with(ignoredPrefix)) left += name + " ";
    }
    if (!left.empty()) ::usleep(1000);
  } while (!left.empty() && std::chrono::steady_clock::now() < deadline);
  return left;
}

}  // namespace lorvex::testing
