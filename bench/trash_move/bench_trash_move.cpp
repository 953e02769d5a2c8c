// bench_trash_move [--images N,N,...] [--candidates N] [--runs N] [--smoke]
//
// Moving reviewed delete candidates to the Trash through the live service, in libraries of
// different sizes: each library is bench_review's synthetic library of N images (default 1,000 and
// 100,000, review_library.h) with a registered folder of --candidates small real PNGs (default
// 2,000, in 20 subfolders) scanned into it, their thumbnails made and every one of them marked. A
// library larger than the indexer analyses whole carries the statistics its sampled analysis left
// in a real library (useSampledStatistics). The move of all of them is timed, each run in a fresh
// work folder with a Trash of its own on the same file system. Prints, per library size, the
// median of --runs runs (default 3) of:
//   - the move (moveDeleteCandidatesToTrash, every check and record included) and its files a
//     second (aim: at least 1,000);
//   - the floor: as many files of the same size moved by the platform's Trash alone, as many at
//     once as the move takes (kTrashMovesAtOnce): it writes and syncs each one's information file
//     and renames it;
// and then the move's time in the largest library over its time in the smallest (aim: at most 1.5).
// --smoke: one library of 300 images, 40 candidates, one run.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../bench_smoke.h"
#include "../review/review_library.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/repository_connection.h"
#include "platform/settings.h"
#include "platform/trash.h"
#include "services/image_library_service.h"
#include "services/live_image_library_service.h"
#include "support/png_image.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCandidateFolders = 20;

double seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A small PNG of its own content for each index (about 300 bytes), so that no two candidates are
// copies of each other.
void writeCandidate(const fs::path& path, int index) {
  lorvex::testing::PNGImageSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.noiseSeed = static_cast<std::uint64_t>(index) + 1;
  const std::string bytes = lorvex::testing::encodePNGImage(spec);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<fs::path> writeCandidates(const fs::path& folder, int count) {
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path subfolder = folder / ("d" + std::to_string(i % kCandidateFolders));
    fs::create_directories(subfolder);
    paths.push_back(subfolder / ("c" + std::to_string(i) + ".png"));
    writeCandidate(paths.back(), i);
  }
  return paths;
}

// The candidates as the review lists them: the library's path, size and time of each file.
std::vector<lorvex::ImageFileInfo> indexedFiles(const fs::path& library, const fs::path& folder) {
  lorvex::SQLiteImageRepositoryV3 repository(library / lorvex::kLibraryDatabaseFileName);
  auto& connection = lorvex::testing::connectionOf(repository);
  auto guard = connection.lock();
  const std::string prefix = folder.string() + "/";
  return connection.query(
      "SELECT absolute_path, file_size, modification_time FROM media_files WHERE substr(absolute_path, 1, "
      "length(?)) = ? ORDER BY absolute_path",
      {prefix, prefix}, [](lorvex::SQLiteRows& rows) {
        std::vector<lorvex::ImageFileInfo> files;
        while (rows.next()) files.push_back({rows.text(0), rows.int64(1), rows.real(2)});
        return files;
      });
}

// The indexer analyses a library it has filled on a sample of this many rows per index (PRAGMA
// optimize under PRAGMA analysis_limit); a smaller library is analysed whole.
constexpr std::int64_t kAnalysisLimit = 1'000;

// The statistics of media_files as that sampled analysis left them in a library of 100,600 indexed
// files, scaled to `images`: each index's guess of the row count, and about a thousand rows per
// value of `missing`. A sample's guesses vary from one analysis to the next; these are the ones
// under which a move of 500 files in that library took 16 s.
void useSampledStatistics(lorvex::SQLiteImageRepositoryV3& repository, std::int64_t images) {
  const struct {
    const char* index;
    std::int64_t rows;
    const char* perValue;
  } sampled[] = {
      {"idx_media_files_projection_revision", 112'288, "1001"},
      {"idx_media_files_id_modification", 86'400, "1 1 1"},
      {"idx_media_files_id_sort", 100'280, "1 1 1 1"},
      {"idx_media_files_path_browse", 210'936, "1 1 1 1"},
      {"idx_media_files_content_sha256", 105'417, "1"},
      {"idx_media_files_visible_filename", 262'800, "1001 1 1"},
      {"idx_media_files_root_browse", 82'368, "1001 1001 1 1"},
      {"idx_media_files_default_browse", 90'576, "1001 1 1"},
      {"sqlite_autoindex_media_files_1", 317'696, "1"},
  };
  auto& connection = lorvex::testing::connectionOf(repository);
  auto guard = connection.lock();
  connection.execute("DELETE FROM sqlite_stat1 WHERE tbl = 'media_files'", {});
  for (const auto& entry : sampled) {
    const std::int64_t rows = std::max<std::int64_t>(1, entry.rows * images / 100'600);
    connection.execute("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES ('media_files', ?, ?)",
                       {entry.index, std::to_string(rows) + " " + entry.perValue});
  }
  connection.executeScript("ANALYZE sqlite_schema;");
}

struct Run {
  double move = 0;
  double floor = 0;
};

// One run in a fresh folder: the library of `images` synthetic images and the candidates, then the
// move, then the floor. Returns false (having said why) when something did not go as it must.
bool runOnce(const fs::path& work, std::int64_t images, int candidates, Run& run) {
  fs::create_directories(work);
  // The Trash of this run: the live mover takes the home Trash from the environment when made.
  const fs::path data = work / "data";
  fs::create_directories(data);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const fs::path library = work / "library";
  const fs::path pictures = work / "pictures";
  fs::create_directories(library);
  {
    lorvex::SQLiteImageRepositoryV3 repository(library / lorvex::kLibraryDatabaseFileName);
    lorvex::bench::buildReviewLibrary(repository, images);
    if (images > kAnalysisLimit) useSampledStatistics(repository, images);
  }
  writeCandidates(pictures, candidates);

  auto service = lorvex::makeLiveImageLibraryService(library, lorvex::platform::Settings("bench", library));
  service->registerFolders({pictures.string()});
  const auto scan = service->scanLibrary({pictures.string()}, [](const auto&) {}, {});
  if (scan.indexedImageCount != candidates) {
    std::fprintf(stderr, "the scan indexed %lld of %d candidates\n",
                 static_cast<long long>(scan.indexedImageCount), candidates);
    return false;
  }
  service->generatePendingThumbnails(candidates, {});
  const std::vector<lorvex::ImageFileInfo> files = indexedFiles(library, pictures);
  std::vector<lorvex::ReviewStateUpdate> marks;
  for (const auto& file : files) marks.push_back({file.path, lorvex::ReviewState{false, true, {}}});
  service->updateReviewStates(marks);

  const auto begin = Clock::now();
  const lorvex::ImageTrashSummary summary = service->moveDeleteCandidatesToTrash(files);
  run.move = seconds(Clock::now() - begin);
  if (summary.trashedPaths.size() != files.size() || !summary.failures.empty()) {
    std::fprintf(stderr, "moved %zu of %zu, %zu failures%s%s\n", summary.trashedPaths.size(), files.size(),
                 summary.failures.size(), summary.failures.empty() ? "" : ", the first: ",
                 summary.failures.empty() ? "" : summary.failures.front().message.c_str());
    return false;
  }
  service.reset();

  // The floor: the same number of files of the same kind, moved by the platform's Trash alone.
  const std::vector<fs::path> plain = writeCandidates(work / "plain", candidates);
  lorvex::platform::TrashEnvironment environment = lorvex::platform::defaultTrashEnvironment();
  environment.pendingMovesDirectory = (work / "floor-moves").string();
  const lorvex::platform::FreedesktopTrash trash(environment);
  const auto floorBegin = Clock::now();
  {
    std::atomic<std::size_t> next = 0;
    std::vector<std::jthread> movers;
    for (std::size_t i = 0; i < lorvex::kTrashMovesAtOnce; ++i) {
      movers.emplace_back([&] {
        for (std::size_t index = next++; index < plain.size(); index = next++)
          trash.moveToTrash(plain[index].string());
      });
    }
  }
  run.floor = seconds(Clock::now() - floorBegin);
  return true;
}

std::vector<std::int64_t> parseSizes(const std::string& text) {
  std::vector<std::int64_t> sizes;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) sizes.push_back(std::max<std::int64_t>(1, std::stoll(item)));
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int64_t> sizes{1'000, 100'000};
  int candidates = 2'000;
  int runs = 3;
  if (lorvex::bench::takeSmokeOption(argc, argv)) {
    sizes = {300};
    candidates = 40;
    runs = 1;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--images") {
      sizes = parseSizes(argv[i + 1]);
    } else if (option == "--candidates") {
      candidates = std::max(1, std::stoi(argv[i + 1]));
    } else if (option == "--runs") {
      runs = std::max(1, std::stoi(argv[i + 1]));
    } else {
      std::fprintf(stderr,
                   "usage: bench_trash_move [--images N,N,...] [--candidates N] [--runs N] [--smoke]\n");
      return 2;
    }
  }
  if (sizes.empty()) return 2;

  // Nothing the services write may reach the real home: every folder they take from the
  // environment lies in the work folder.
  const fs::path root = fs::temp_directory_path() / ("lorvex-bench-trash-move-" + std::to_string(::getpid()));
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
  }

  std::vector<double> moveMedians;
  for (const std::int64_t images : sizes) {
    std::vector<double> moves, floors;
    for (int run = 0; run < runs; ++run) {
      Run result;
      const fs::path work = root / (std::to_string(images) + "-" + std::to_string(run));
      if (!runOnce(work, images, candidates, result)) {
        fs::remove_all(root);
        return 1;
      }
      fs::remove_all(work);
      moves.push_back(result.move);
      floors.push_back(result.floor);
    }
    const double move = median(moves);
    moveMedians.push_back(move);
    std::printf(
        "library of %lld images and %d candidates: move of the %d: %.3f s, %.0f files/s (aim >= 1,000); "
        "floor, the platform's Trash alone: %.3f s, %.0f files/s\n",
        static_cast<long long>(images), candidates, candidates, move, candidates / move, median(floors),
        candidates / median(floors));
  }
  if (moveMedians.size() > 1) {
    std::printf("move in %lld images / move in %lld images: %.2fx (aim <= 1.5x)\n",
                static_cast<long long>(sizes.back()), static_cast<long long>(sizes.front()),
                moveMedians.back() / moveMedians.front());
  }
  fs::remove_all(root);
  return 0;
}
