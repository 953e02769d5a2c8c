// bench_store_window [--runs N]
//
// The result window's main-thread cost with what a running application attaches to it: a listener
// that mirrors the records through the begin/end signals (as the grid's list model does) and the
// store's handler that reconciles a selection of 20 records. Records carry 1.5 KB prompts. Reports
// the median of --runs runs (default 15) of:
//   - appending a page of 500 to a window of 100,000, next to the same append to a window of 1,000
//     (an append must not cost in proportion to what is loaded);
//   - replacing a 100,000 window by 20,000 new records;
//   - replacing a 100,000 window by an equal list of fresh copies (no records signal);
//   - applyRecordUpdates marking 5,000 scattered records as delete candidates, which removes them.
// Each figure is the wall time the main thread is held, with its own CPU time beside it and its
// aim; the program exits 1 when an aim is missed.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "../store_bench_support.h"
#include "store/compaction.h"
#include "store/results/result_selection.h"
#include "store/results/search_result_window.h"

namespace {

// CPU time of the calling thread is printed beside the wall time: it tells the main thread's own
// work from its waiting (for pool threads helping it, or for a processor on a loaded machine).
using lorvex::bench::median;
using lorvex::bench::threadCPUMilliseconds;

using lorvex::makeRecordRef;
using lorvex::RecordRef;
using lorvex::ResultSelection;
using lorvex::SearchResultWindow;
using Clock = std::chrono::steady_clock;

std::string prompt(int seed) {
  static const char* const words[] = {
      "masterpiece", "best quality", "1girl", "solo",  "long hair", "looking at viewer", "smile",
      "outdoors",    "sky",          "cloud", "dress", "flower",    "sunlight",          "tree"};
  std::string text;
  std::mt19937 random(static_cast<unsigned>(seed));
  while (text.size() < 1536) {
    text += words[random() % std::size(words)];
    text += ", ";
  }
  return text;
}

RecordRef makeRecord(int id) {
  lorvex::ImageRecord record;
  char path[96];
  std::snprintf(path, sizeof path, "/home/someone/Pictures/generations/folder%02d/image-%07d.png", id % 50,
                id);
  record.file.path = path;
  record.file.fileSize = 1'200'000 + id;
  record.file.modificationDate = 1.7e9 + id;
  record.metadata.prompt = prompt(id);
  record.metadata.negativePrompt = "lowres, bad anatomy";
  record.promptTags = {"masterpiece", "1girl", "solo"};
  record.imageID = id + 1;
  return makeRecordRef(std::move(record));
}

std::vector<RecordRef> makeRecords(int first, int count) {
  std::vector<RecordRef> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) records.push_back(makeRecord(first + i));
  return records;
}

// The window as the application sees it: a mirroring listener and a reconciled selection.
struct AttachedWindow {
  SearchResultWindow window;
  ResultSelection selection;
  std::vector<RecordRef> mirror;
  int recordsSignals = 0;

  AttachedWindow() {
    window.setRecordsChangedHandler(
        [this](const auto& change) { selection.reconcile(window, change.fallbackSelectionIndex); });
    QObject::connect(&window, &SearchResultWindow::recordsChanged, [this] { ++recordsSignals; });
    QObject::connect(&window, &SearchResultWindow::recordsReset, [this] { mirror = window.records(); });
    QObject::connect(&window, &SearchResultWindow::recordsInserted, [this](int first, int last) {
      const auto& records = window.records();
      mirror.insert(mirror.begin() + first, records.begin() + first, records.begin() + last + 1);
    });
    QObject::connect(&window, &SearchResultWindow::recordsRemoved, [this](int first, int last) {
      mirror.erase(mirror.begin() + first, mirror.begin() + last + 1);
    });
    QObject::connect(
        &window, &SearchResultWindow::recordsRemovedAt,
        [this](const std::vector<int>& positions) { lorvex::removePositions(mirror, positions); });
    QObject::connect(&window, &SearchResultWindow::recordsUpdated, [this](int first, int last) {
      for (int i = first; i <= last; ++i)
        mirror[static_cast<std::size_t>(i)] = window.records()[static_cast<std::size_t>(i)];
    });
  }

  void load(const std::vector<RecordRef>& records) {
    window.replaceRecords(records, true, 0);
    lorvex::ImageIDSet selected;
    for (std::size_t i = 0; i < 20 && i < records.size(); ++i)
      selected.insert(records[i * records.size() / 20]->imageID);
    selection.setPrimaryImage(*selected.begin());
    selection.setSelectedImages(selected);
    recordsSignals = 0;
  }
};

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

struct Timing {
  double thread = 0;  // main-thread CPU time, ms
  double wall = 0;    // ms
};

// Medians of `runs` timings of `measured`, each after an untimed `prepare`.
Timing measure(int runs, const std::function<void()>& prepare, const std::function<void()>& measured) {
  std::vector<double> thread;
  std::vector<double> wall;
  for (int run = 0; run < runs; ++run) {
    prepare();
    const auto start = Clock::now();
    const double threadStart = threadCPUMilliseconds();
    measured();
    thread.push_back(threadCPUMilliseconds() - threadStart);
    wall.push_back(milliseconds(Clock::now() - start));
  }
  return {median(thread), median(wall)};
}

// Judged on wall time: the main thread is held for all of it, working or waiting for helpers.
bool report(const char* what, Timing timing, double aim) {
  const bool met = timing.wall <= aim;
  std::printf("%-58s %8.3f ms (own cpu %8.3f)   aim <= %6.3f ms   %s\n", what, timing.wall, timing.thread,
              aim, met ? "ok" : "MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const auto large = makeRecords(0, 100'000);
  const auto small = makeRecords(0, 1'000);
  const auto fresh = makeRecords(300'000, 20'000);
  std::vector<RecordRef> equalCopies;
  for (const auto& record : large) equalCopies.push_back(makeRecordRef(*record));

  bool allMet = true;
  AttachedWindow attached;
  // The page appended is made just before, as one arrives from a search: it is no colder in one
  // window than in the other.
  std::vector<RecordRef> page;
  int pageNumber = 0;
  const auto appendPage = [&] {
    attached.window.appendPage(page, true, attached.window.currentLoadTicket());
  };
  // Each run loads the window and appends one page untimed, so that the timed append meets the
  // capacity a window has while paging (grown by doubling), not the exact fit of a fresh load.
  const auto otherPage = makeRecords(400'000, 500);
  const auto loadAndPage = [&](const std::vector<RecordRef>& records) {
    attached.load(records);
    attached.window.appendPage(otherPage, true, attached.window.currentLoadTicket());
    page = makeRecords(500'000 + 500 * pageNumber++, 500);
  };
  const Timing appendLarge = measure(
      runs, [&] { loadAndPage(large); }, appendPage);
  const Timing appendSmall = measure(
      runs, [&] { loadAndPage(small); }, appendPage);
  allMet &= report("append 500 to a window of 100,000", appendLarge, 2.0);
  std::printf("%-58s %8.3f ms (own cpu %8.3f)\n", "append 500 to a window of 1,000", appendSmall.wall,
              appendSmall.thread);
  const double ratio = appendLarge.wall / appendSmall.wall;
  std::printf("%-58s %8.3f x                      aim <= %6.3f x    %s\n", "  ratio of the two", ratio, 2.0,
              ratio <= 2.0 ? "ok" : "MISSED");
  allMet &= ratio <= 2.0;

  allMet &= report(
      "replace 100,000 by 20,000 new records",
      measure(
          runs, [&] { attached.load(large); }, [&] { attached.window.replaceRecords(fresh, false, 0); }),
      30.0);

  int equalSignals = 0;
  allMet &= report("replace 100,000 by an equal list of fresh copies",
                   measure(
                       runs, [&] { attached.load(large); },
                       [&] {
                         attached.window.replaceRecords(equalCopies, true, 0);
                         equalSignals += attached.recordsSignals;
                       }),
                   40.0);
  bool equal = false;
  const Timing floor = measure(
      runs, [] {}, [&] { equal = lorvex::sameRecords(large, equalCopies); });
  std::printf("%-58s %8.3f ms (own cpu %8.3f)\n", "  floor: comparing the two lists on one thread",
              floor.wall, floor.thread);
  if (!equal) allMet = false;
  if (equalSignals != 0) {
    std::printf("  the equal replacement signalled a records change\n");
    allMet = false;
  }

  std::unordered_map<lorvex::ImageID, lorvex::ReviewState> marks;
  std::mt19937 random(5);
  while (marks.size() < 5'000) {
    lorvex::ReviewState state;
    state.deleteCandidate = true;
    marks.emplace(large[random() % large.size()]->imageID, state);
  }
  const auto hideDeleteCandidates = [](bool, bool deleteCandidate, bool isMissing) {
    return !deleteCandidate && !isMissing;
  };
  std::size_t remaining = 0;
  allMet &= report("applyRecordUpdates removing 5,000 scattered records",
                   measure(
                       runs, [&] { attached.load(large); },
                       [&] {
                         attached.window.applyRecordUpdates(marks, hideDeleteCandidates);
                         remaining = attached.mirror.size();
                       }),
                   10.0);
  if (remaining != large.size() - marks.size() ||
      attached.mirror.size() != attached.window.records().size()) {
    std::printf("  the mirror does not follow the window (%zu records left)\n", remaining);
    allMet = false;
  }
  return allMet ? 0 : 1;
}
