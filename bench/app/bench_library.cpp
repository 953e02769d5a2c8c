/*
 * Makes the benchmarks' images and libraries once and keeps them in the work folder, each beside a
 * ".done" marker holding what was made; when the marker's text differs from what is asked, the
 * folder is removed and made again. Images come from the Python generator; the library comes from
 * the index tool, run under a scratch home's environment. The library's marker copies the images'
 * marker, so makeBenchImages must run first. Each run then gets its own home from
 * copyBenchLibrary, and keepWarmBenchLibrary copies one warmed home back once.
 */
#include "bench_library.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "database/library_database_file.h"
#include "journey_app.h"
#include "main_thread_busy_clock.h"
#include "services/live_image_library_service.h"

#ifndef LORVEX_SOURCE_DIR
#error "LORVEX_SOURCE_DIR names the source tree (for bench/index/make_bench_pngs.py)"
#endif

namespace lorvex::bench {

namespace fs = std::filesystem;

namespace {

// Only the first line counts; a missing marker reads as no text, so it never matches and the thing
// is made.
std::string readMarker(const fs::path& marker) {
  std::ifstream in(marker);
  std::string text;
  std::getline(in, text);
  return text;
}

}  // namespace

// Single quotes keep a path with spaces as one shell word.
std::string shellQuoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

std::string homeEnvironment(const fs::path& home) {
  std::string prefix = "HOME=" + shellQuoted(home);
  // Every XDG folder points under the home, so the tool reads and writes its settings and library
  // there.
  for (const auto& [name, relative] : {std::pair{"XDG_CONFIG_HOME", ".config"},
                                       {"XDG_DATA_HOME", ".local/share"},
                                       {"XDG_CACHE_HOME", ".cache"},
                                       {"XDG_STATE_HOME", ".local/state"},
                                       {"XDG_RUNTIME_DIR", "runtime"}}) {
    prefix += std::string(" ") + name + "=" + shellQuoted(home / relative);
  }
  return prefix + " ";
}

bool runCommand(const std::string& command) {
  std::fprintf(stderr, "  $ %s\n", command.c_str());
  return std::system(command.c_str()) == 0;
}

bool makeBenchImages(const fs::path& folder, int count, int seed, int vocabulary) {
  const fs::path marker = folder.string() + ".done";
  // The marker text for 200 images without a vocabulary is "200"; for 3000 with 8000 tags it is
  // "3000 8000".
  const std::string made = std::to_string(count) + (vocabulary > 0 ? " " + std::to_string(vocabulary) : "");
  if (readMarker(marker) == made) return true;
  std::fprintf(stderr, "writing %d PNGs to %s\n", count, folder.c_str());
  // Cleared first so images left by a stopped run are not mixed with the new ones.
  fs::remove_all(folder);
  if (!runCommand("python3 " + shellQuoted(fs::path(LORVEX_SOURCE_DIR) / "bench/index/make_bench_pngs.py") +
                  " --out " + shellQuoted(folder) + " --count " + std::to_string(count) + " --seed " +
                  std::to_string(seed) + " --min-bytes 2048 --max-bytes 8192 --vocabulary " +
                  std::to_string(vocabulary))) {
    return false;
  }
  // Written only after the generator succeeded, so a stopped run leaves no marker and is made
  // again.
  std::ofstream(marker) << made << "\n";
  return true;
}

bool makeBenchLibrary(const fs::path& home, const fs::path& images, const fs::path& indexTool) {
  // The library of the images as they were made: other images (another count or vocabulary) make
  // it again.
  const fs::path marker = home.string() + ".done";
  const std::string made = readMarker(images.string() + ".done");
  if (readMarker(marker) == made) return true;
  std::fprintf(stderr, "indexing them into the application's library of %s\n", home.c_str());
  fs::remove_all(home);
  // The warm marker goes too, so the next launch's thumbnails of this new library are kept again.
  fs::remove(home.string() + ".warm");
  for (const char* relative : {".config", ".local/share", ".cache", ".local/state", "runtime"}) {
    fs::create_directories(home / relative);
  }
  // The runtime folder is made owner-only (0700), as the XDG runtime folder must be.
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path result = home.string() + ".json";
  // The tool's stdout goes to the .json file, whose first line is echoed below; its stderr is
  // dropped.
  if (!runCommand(homeEnvironment(home) + shellQuoted(indexTool) + " --app-settings " + shellQuoted(images) +
                  " > " + shellQuoted(result) + " 2> /dev/null")) {
    return false;
  }
  std::fprintf(stderr, "  %s\n", readMarker(result).c_str());
  std::ofstream(marker) << made << "\n";
  return true;
}

bool copyBenchLibrary(const fs::path& libraryHome, const fs::path& home) {
  // Only settings and library are copied; cache, state and runtime folders stay the fresh home's
  // own.
  for (const char* relative : {".config", ".local/share"}) {
    fs::copy(libraryHome / relative, home / relative,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  // A record names its thumbnail by its whole path, in the home whose launch made it: pointed at
  // this home's copy, or the grid would draw the missing-picture sign where a person sees pictures.
  const fs::path library = home / ".local/share" / kLibraryFolderName;
  sqlite3* database = nullptr;
  const bool opened = sqlite3_open_v2((library / kLibraryDatabaseFileName).c_str(), &database,
                                      SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  sqlite3_stmt* statement = nullptr;
  const std::string thumbnails = (library / kThumbnailFolderName).string();
  // For "/a/Thumbnails/x.png", instr gives 3, and substr from 3 + 11 = 14 keeps "/x.png", which is
  // then prefixed by this home's thumbnail folder. Keys without "/Thumbnails/" are left as they
  // are.
  const bool done =
      opened &&
      sqlite3_prepare_v2(
          database,
          "UPDATE image_properties SET thumbnail_key = ?1 || substr(thumbnail_key, "
          "instr(thumbnail_key, '/Thumbnails/') + 11) WHERE instr(thumbnail_key, '/Thumbnails/') > 0",
          -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_bind_text(statement, 1, thumbnails.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_DONE;
  // Both are called on every path, so the statement and connection are released even when an
  // earlier step failed.
  sqlite3_finalize(statement);
  sqlite3_close(database);
  if (!done) std::fprintf(stderr, "the thumbnails of %s could not be pointed at it\n", home.c_str());
  return done;
}

void keepWarmBenchLibrary(const fs::path& home, const fs::path& libraryHome) {
  const fs::path marker = libraryHome.string() + ".warm";
  // Done once per library home; makeBenchLibrary removes the marker when it remakes the library.
  if (fs::exists(marker)) return;
  std::fprintf(stderr, "keeping the library with its thumbnails in %s\n", libraryHome.c_str());
  for (const char* relative : {".config", ".local/share"}) {
    // Cleared first because the copy is made without overwrite_existing.
    fs::remove_all(libraryHome / relative);
    fs::copy(home / relative, libraryHome / relative, fs::copy_options::recursive);
  }
  std::ofstream(marker) << "warm\n";
}

bool readBenchOption(int argc, char** argv, int& i, BenchOptions& options) {
  const std::string argument = argv[i];
  if (argument == "--smoke") {
    options.smoke = true;
    return true;
  }
  // Every other option takes a value; without one, nothing is consumed and false is returned.
  if (i + 1 >= argc) return false;
  if (argument == "--work") {
    options.work = argv[++i];
    options.workGiven = true;
  } else if (argument == "--count") {
    options.count = std::atoi(argv[++i]);
  } else if (argument == "--new") {
    options.fresh = std::atoi(argv[++i]);
  } else if (argument == "--rounds") {
    // Rounds are at least 1; count and new are taken as given, and a non-number reads as 0, for
    // the caller's check.
    options.rounds = std::max(1, std::atoi(argv[++i]));
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> commaList(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream list(text);
  // Empty names are kept: "a,,b" gives "a", "", "b".
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

bool takeSmokeWork(BenchOptions& options, const std::string& name) {
  if (!options.smoke || options.workGiven) return true;
  std::string pattern = "/tmp/" + name + "-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, which is why the string's own buffer is passed.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  options.work = pattern;
  options.temporaryWork = true;
  return true;
}

MainThreadBusyClock* prepareBenchProcess(const char* name, std::chrono::milliseconds threshold) {
  MainThreadBusyClock* clock = nullptr;
  // argc, argv and the name are static so that they outlive this call, since the clock is given
  // them and kept for the process. clock stays null unless the callback runs.
  journeys::prepareJourneyProcess("en", [&clock, name, threshold] {
    static int argc = 1;
    static std::string program;
    static char* argv[] = {nullptr, nullptr};
    program = name;
    argv[0] = program.data();
    clock = new MainThreadBusyClock(argc, argv, threshold);
  });
  return clock;
}

}  // namespace lorvex::bench
