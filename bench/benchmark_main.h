// The main of the Google Benchmark programs, which end with LORVEX_BENCHMARK_MAIN() instead of
// BENCHMARK_MAIN(): with --smoke (bench_smoke.h) it takes each benchmark once.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_smoke.h"

namespace lorvex::bench {

// `registerBenchmarks` (when given) registers the benchmarks whose iteration counts or sizes the
// smoke run lowers, once smokeRun() is known.
inline int runBenchmarks(int argc, char** argv, void (*registerBenchmarks)() = nullptr) {
  const bool smoke = takeSmokeOption(argc, argv);
  if (registerBenchmarks != nullptr) registerBenchmarks();
  std::vector<char*> arguments(argv, argv + argc);
  static char once[] = "--benchmark_min_time=0";
  if (smoke) arguments.push_back(once);
  arguments.push_back(nullptr);
  int count = static_cast<int>(arguments.size()) - 1;
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace lorvex::bench

#define LORVEX_BENCHMARK_MAIN(...)                                              \
  int main(int argc, char** argv) {                                             \
    return lorvex::bench::runBenchmarks(argc, argv __VA_OPT__(, ) __VA_ARGS__); \
  }
