// The libraries the application benchmarks run over, made once and kept: generator PNGs written by
// bench/index/make_bench_pngs.py, and the application's own library of a scratch home with a folder
// of them registered and indexed by lorvex-index. A marker file beside each says it is complete, so
// a run that was stopped half way makes it again. Each run copies the home it measures in.
//
// Thread safety: one thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lorvex::bench {

class MainThreadBusyClock;

// `path` quoted for a shell command.
std::string shellQuoted(const std::filesystem::path& path);
// The environment of a scratch home (HOME and the XDG folders under it), as a command's prefix.
std::string homeEnvironment(const std::filesystem::path& home);
// Runs a shell command, echoed to stderr first; true when it exited with status 0.
bool runCommand(const std::string& command);

// Writes `count` generator PNGs into `folder` (in folders of 1,000) unless they are there; with a
// `vocabulary`, their prompts draw from that many distinct tags and they name dozens of models.
bool makeBenchImages(const std::filesystem::path& folder, int count, int seed, int vocabulary = 0);
// The application's library of the scratch home `home` with `images` (made by makeBenchImages)
// registered and indexed, unless it is there.
bool makeBenchLibrary(const std::filesystem::path& home, const std::filesystem::path& images,
                      const std::filesystem::path& indexTool);
// Copies the library and settings of `libraryHome` into the home `home`, its records' thumbnails
// pointed at the copies: false when they could not be.
bool copyBenchLibrary(const std::filesystem::path& libraryHome, const std::filesystem::path& home);
// Once: keeps the library of `home` (a run's copy of `libraryHome`'s, the application idle over
// it) as `libraryHome`'s, with what the application made of it on its first launch (the
// thumbnails of every image), so that later runs start where a person's library stands.
void keepWarmBenchLibrary(const std::filesystem::path& home, const std::filesystem::path& libraryHome);

// What every application benchmark is told: where its libraries are kept (--work DIR), the
// library's size (--count N), how many new images arrive (--new N), the rounds (--rounds R), and
// whether this is the smoke run (--smoke). A benchmark's own options derive from it.
struct BenchOptions {
  std::filesystem::path work;
  int count = 100'000;
  int fresh = 20'000;
  int rounds = 1;
  bool smoke = false;
  bool workGiven = false;
  bool temporaryWork = false;  // removed at the end
};
// Reads the option at argv[i] when it is one of BenchOptions', moving i past its value: whether
// it was one.
bool readBenchOption(int argc, char** argv, int& i, BenchOptions& options);
// The names of a comma-separated list.
std::vector<std::string> commaList(const std::string& text);
// A smoke run without --work keeps its libraries in a new empty folder /tmp/<name>-XXXXXX, removed
// at the end: false when none could be made.
bool takeSmokeWork(BenchOptions& options, const std::string& name);
// Prepares the process as the journeys do (English) with the program `name`'s application: the
// clock, counting events over `threshold` as stalls. Kept for the rest of the process; nothing
// when it could not be made.
MainThreadBusyClock* prepareBenchProcess(const char* name, std::chrono::milliseconds threshold);

// A benchmark's whole run: the usage when its arguments are not understood (status 2), else
// run's status, its work folder removed afterwards when it was a temporary one.
template <typename Options, typename Run>
int runBench(const std::optional<Options>& options, const char* usage, Run run) {
  if (!options) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  const int status = run(*options);
  if (options->temporaryWork) {
    std::error_code error;
    std::filesystem::remove_all(options->work, error);
  }
  return status;
}

}  // namespace lorvex::bench
