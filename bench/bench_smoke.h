// The smoke run every benchmark program offers: `--smoke` runs it once over a few hundred images
// (or the like), so that a test keeps it building and working. Its figures mean nothing, and its
// aims are not checked: a loaded machine must not fail a test.
#pragma once

#include <algorithm>
#include <cstring>

namespace lorvex::bench {

inline bool& smokeRun() {
  static bool smoke = false;
  return smoke;
}

// Removes every "--smoke" from the arguments (argv[argc] stays the null pointer) and says whether
// there was one; smokeRun() says so from then on.
inline bool takeSmokeOption(int& argc, char** argv) {
  char** end = std::remove_if(argv + 1, argv + argc,
                              [](const char* argument) { return std::strcmp(argument, "--smoke") == 0; });
  const bool smoke = end != argv + argc;
  argc = static_cast<int>(end - argv);
  argv[argc] = nullptr;
  if (smoke) smokeRun() = true;
  return smoke;
}

}  // namespace lorvex::bench
