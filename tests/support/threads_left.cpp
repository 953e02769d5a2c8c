#include "support/threads_left.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lorvex::testing {

std::string threadsLeftAfter(std::chrono::steady_clock::duration grace, std::string_view ignoredPrefix) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  const std::string self = std::to_string(::gettid());
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer's runtime starts a thread of its own, which carries the program's name; the
  // leak check this look is for does not run in that build.
  std::string programName;
  std::getline(std::ifstream("/proc/self/task/" + self + "/comm"), programName);
#endif
  std::string left;
  do {
    left.clear();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (task.path().filename() == self) continue;
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
#ifdef __SANITIZE_THREAD__
      if (name == programName) continue;
#endif
      if (ignoredPrefix.empty() || !name.starts_with(ignoredPrefix)) left += name + " ";
    }
    if (!left.empty()) ::usleep(1000);
  } while (!left.empty() && std::chrono::steady_clock::now() < deadline);
  return left;
}

}  // namespace lorvex::testing
