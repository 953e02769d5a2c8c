// bench_stalls [--work DIR] [--count N] [--small N] [--new N] [--rounds R] [--scenarios NAME,...]
//              [--threshold MS] [--show-stalls] [--smoke]
//
// The main thread's longest events where a person saw the window freeze at library scale, each
// taken through the composed application (offscreen, 1280x800, driven by input events) over a copy
// of a library indexed once:
//   delete      N images (default 100,000); the first 10,000 loaded, Ctrl+A, then Delete: until the
//               window is idle again;
//   arrivals    N images; scrolled down, a tile clicked, then a folder of 20,000 new images
//               registered: until they are indexed and the window is idle;
//   tagPopover  a library of its own of 3,000 images (--small) whose prompts draw from 8,000 tags and
//               which name 60 models; the sidebar's add-tag button
//               clicked (then Escape), five times: each until the window is idle;
//   modelPopover the same with the model row;
//   slideshow   N images; the slideshow opened, then Right pressed 40 times as fast as keys come,
//               each one delivered without waiting for the one before: until the window is idle;
//   catchUp     N images; the folder of new images registered, the window closed once a third of
//               them are indexed, and opened again: until the launch has resumed that indexing, caught
//               up and is idle;
//   syncAll     N images; the library section's menu, Sync All Folders, and the confirmation's button
//               clicked: until the sync has ended and the window is idle.
// Per scenario and round: the longest single event the main thread handled (outermost events only;
// MainThreadBusyClock) and how many events took over the threshold (--threshold, default 100 ms,
// nested ones included); then, over the rounds, the median and the largest of the longest event,
// and the most main-thread CPU time one event took and how many took over the threshold in CPU time
// alone (cpu, cpu-over: on a busy machine the wall times count the waits for a processor too).
// Goal: none over the threshold on a quiet machine. --show-stalls copies the stall monitor's lines
// (what each of those events was) to stderr as they come.
//
// The images (bench/index/make_bench_pngs.py) and the libraries (indexed by lorvex-index into the
// application's library of a scratch home, then kept with the thumbnails the first launch over it
// made) are made once and kept in DIR (default /tmp/lorvex-bench-stalls; delete it to start over). HOME and
// XDG_* point at temporary folders. Build in Release for figures. --smoke: 120 images, 30 new, 60 small, one
// round, in a temporary DIR (the ctest keeps this compiling and running).
//
// Exit status: 0 when the table was printed (whatever the figures), 1 when a run failed.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench_library.h"
#include "journey.h"
#include "journey_steps.h"
#include "main_thread_busy_clock.h"
#include "platform/log.h"
#include "store/image_library_store.h"
#include "store/store_idle.h"
#include "ui/common/accessibility_identifiers.h"
#include "ui/results/results_grid_list_view.h"
#include "ui/slideshow/slideshow_playback_rules.h"
#include "ui/support/ui_test_application.h"

#ifndef LORVEX_INDEX_TOOL
#error "LORVEX_INDEX_TOOL names the built lorvex-index"
#endif

namespace lorvex::bench {
namespace {

namespace fs = std::filesystem;
using journeys::Driver;
using journeys::JourneyApp;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds kDefaultStallThreshold{100};
constexpr int kDeleted = 10'000;
constexpr int kPopoverOpenings = 5;
constexpr int kSlideshowSteps = 40;
// The popovers' library names as many tags as a person's library of that size: its lists are long.
constexpr int kSmallVocabulary = 8'000;

struct Options : BenchOptions {
  Options() {
    work = "/tmp/lorvex-bench-stalls";
    rounds = 3;
  }
  int small = 3'000;
  std::vector<std::string> scenarios;  // empty: all
  std::chrono::milliseconds threshold = kDefaultStallThreshold;
  bool showStalls = false;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (readBenchOption(argc, argv, i, options)) continue;
    if (argument == "--small" && i + 1 < argc) {
      options.small = std::atoi(argv[++i]);
    } else if (argument == "--scenarios" && i + 1 < argc) {
      options.scenarios = commaList(argv[++i]);
    } else if (argument == "--show-stalls") {
      options.showStalls = true;
    } else if (argument == "--threshold" && i + 1 < argc) {
      options.threshold = std::chrono::milliseconds(std::atoi(argv[++i]));
    } else {
      return std::nullopt;
    }
  }
  if (options.smoke) {
    options.count = 120;
    options.fresh = 30;
    options.small = 60;
    options.rounds = 1;
  }
  if (!takeSmokeWork(options, "lorvex-bench-stalls-smoke")) return std::nullopt;
  if (options.count <= 0 || options.small <= 0 || options.fresh <= 0 || options.threshold.count() <= 0)
    return std::nullopt;
  return options;
}

// Checks and steps go nowhere: the scenarios measure, the journeys' tests check.
class QuietReporter final : public journeys::JourneyReporter {
 public:
  void reached(const std::string&, const std::string&) override {}
  void failed(const std::string& message, const std::source_location&) override {
    std::fprintf(stderr, "  (did not hold: %s)\n", message.c_str());
  }
};

// What one round of a scenario measured.
struct Figure {
  double longest = 0;     // ms
  double longestCPU = 0;  // ms: the most main-thread CPU time of one event
  std::string longestEvent;
  int over = 0;     // events over the threshold
  int overCPU = 0;  // outermost events whose CPU time alone was over it
};

// Counts the stall monitor's lines (events over the threshold, nested ones included) while open.
struct StallCount {
  bool counting = false;
  int lines = 0;
};

class Bench {
 public:
  Bench(const Options& options, MainThreadBusyClock& clock, StallCount& stalls)
      : options_(options), clock_(clock), stalls_(stalls) {}

  // Runs `scenario` once on a fresh home over a copy of `libraryHome`; the home goes afterwards.
  std::optional<Figure> round(const std::string& scenario, const fs::path& libraryHome) {
    fs::path home;
    std::optional<Figure> figure = measure(scenario, libraryHome, home);
    std::error_code error;
    if (!home.empty()) fs::remove_all(home, error);
    return figure;
  }

 private:
  std::optional<Figure> measure(const std::string& scenario, const fs::path& libraryHome, fs::path& home) {
    JourneyApp app("stalls-" + scenario);
    home = app.home();
    if (!copyBenchLibrary(libraryHome, app.home())) return std::nullopt;
    if (!app.launch(journeys::kStandardWindowSize)) {
      std::fprintf(stderr, "the launch did not end\n");
      return std::nullopt;
    }
    // The launch's catch-up pass over the library (the first over a new one makes every thumbnail).
    if (!settled(app, std::chrono::minutes(30))) {
      std::fprintf(stderr, "the launch's catch-up did not end\n");
      return std::nullopt;
    }
    keepWarmBenchLibrary(app.home(), libraryHome);
    QuietReporter reporter;
    Driver driver(app, reporter);
    driver.setPatience(std::chrono::seconds(10));
    const std::map<std::string, std::function<bool(JourneyApp&, Driver&)>> steps{
        {"delete", [this](JourneyApp& a, Driver& d) { return deleteLoaded(a, d); }},
        {"arrivals", [this](JourneyApp& a, Driver& d) { return arrivals(a, d); }},
        {"tagPopover",
         [this](JourneyApp& a, Driver& d) {
           return popover(a, d, ui::accessibility_id::kSidebarFilterAddTag);
         }},
        {"modelPopover",
         [this](JourneyApp& a, Driver& d) {
           return popover(a, d, ui::accessibility_id::kSidebarFilterModel);
         }},
        {"slideshow", [this](JourneyApp& a, Driver& d) { return slideshow(a, d); }},
        {"catchUp", [this](JourneyApp& a, Driver& d) { return catchUp(a, d); }},
        {"syncAll", [this](JourneyApp& a, Driver& d) { return syncAll(a, d); }},
    };
    figure_ = Figure{};
    if (!steps.at(scenario)(app, driver)) return std::nullopt;
    return figure_;
  }

  bool settled(JourneyApp& app, std::chrono::milliseconds limit) {
    return ui::testing::runEventsUntil(
        [&app] {
          return !app.store().library().isLibrarySyncInProgress() && !app.store().library().isIndexing() &&
                 isStoreSettled(app.store());
        },
        limit);
  }

  void open() {
    clock_.open();
    stalls_.lines = 0;
    stalls_.counting = true;
  }
  // Adds what the window opened by open() saw to the round's figure.
  void close() {
    stalls_.counting = false;
    const MainThreadBusyClock::Window& window = clock_.window();
    const double longest = Milliseconds(window.longest).count();
    figure_.longestCPU = std::max(figure_.longestCPU, Milliseconds(window.longestCPU).count());
    if (longest > figure_.longest) {
      figure_.longest = longest;
      figure_.longestEvent = window.longestEvent;
    }
    figure_.over += stalls_.lines;
    figure_.overCPU += window.overCPU;
  }

  static ui::ResultsGridListView* grid(Driver& d) {
    return d.control<ui::ResultsGridListView>("results.grid");
  }

  static void clickRow(Driver& d, ui::ResultsGridListView& view, int row) {
    d.click(view.viewport(), Qt::NoModifier, view.tileRect(row).toAlignedRect().center());
  }

  // Loads pages until `count` records are loaded or no more exist.
  static bool loadRecords(JourneyApp& app, int count) {
    ResultsModel& results = app.store().results();
    while (static_cast<int>(results.resultWindow().records().size()) < count &&
           results.resultWindow().hasMoreRecords()) {
      const std::size_t before = results.resultWindow().records().size();
      app.store().context().startDetached(
          [&results]() -> QCoro::Task<void> { co_await results.loadNextPage(); });
      if (!ui::testing::runEventsUntil(
              [&] {
                return !results.isLoadingNextPage() && results.resultWindow().records().size() > before;
              },
              std::chrono::seconds(60)))
        return false;
    }
    return true;
  }

  bool deleteLoaded(JourneyApp& app, Driver& d) {
    ui::ResultsGridListView* view = grid(d);
    if (view == nullptr || !loadRecords(app, std::min(kDeleted, options_.count))) return false;
    clickRow(d, *view, 0);
    d.press(Qt::Key_A, Qt::ControlModifier);
    open();
    d.press(Qt::Key_Delete);
    const bool idle = settled(app, std::chrono::minutes(2));
    close();
    return idle;
  }

  bool registerFresh(JourneyApp& app) {
    ImageLibraryStore& store = app.store();
    const fs::path folder = options_.work / "new-images";
    store.context().startDetached(
        [&store, folder] { return store.library().registerFolders({folder.string()}); });
    return ui::testing::runEventsUntil([&] { return store.library().isIndexing(); },
                                       std::chrono::seconds(30));
  }

  bool arrivals(JourneyApp& app, Driver& d) {
    ui::ResultsGridListView* view = grid(d);
    if (view == nullptr) return false;
    for (int turn = 0; turn < 10; ++turn) d.wheel(view->viewport(), QPoint(0, -120));
    const auto [first, last] = view->rowsOnScreen();
    if (first < 0) return false;
    clickRow(d, *view, (first + last) / 2);
    open();
    if (!registerFresh(app)) return false;
    const bool idle = settled(app, std::chrono::minutes(10));
    close();
    return idle;
  }

  bool popover(JourneyApp& app, Driver& d, std::string_view control) {
    QWidget* button = d.control(QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size())),
                                {.fit = journeys::TextFit::mayElide});
    if (button == nullptr) return false;
    for (int opening = 0; opening < kPopoverOpenings; ++opening) {
      open();
      d.click(button);
      const bool idle = settled(app, std::chrono::seconds(30));
      close();
      if (!idle) return false;
      d.press(Qt::Key_Escape);
      settled(app, std::chrono::seconds(30));
    }
    return true;
  }

  bool slideshow(JourneyApp& app, Driver& d) {
    ui::ResultsGridListView* view = grid(d);
    if (view == nullptr) return false;
    clickRow(d, *view, 0);
    d.click(d.control("results.slideshow"));
    QWidget* window =
        d.control(QString::fromUtf8(ui::accessibility_id::kSlideshowWindow.data(),
                                    static_cast<qsizetype>(ui::accessibility_id::kSlideshowWindow.size())));
    if (window == nullptr) return false;
    settled(app, std::chrono::seconds(30));
    open();
    for (int step = 0; step < kSlideshowSteps; ++step) {
      QWindow* keys =
          QGuiApplication::focusWindow() != nullptr ? QGuiApplication::focusWindow() : window->windowHandle();
      QTest::keyClick(keys, Qt::Key_Right);
    }
    const bool idle = settled(app, std::chrono::seconds(60));
    close();
    d.press(Qt::Key_Escape);
    return idle;
  }

  bool catchUp(JourneyApp& app, Driver&) {
    if (!registerFresh(app)) return said("the registration did not start");
    const int third = options_.fresh / 3;
    ui::testing::runEventsUntil(
        [&] {
          const auto& progress = app.store().library().indexingProgress();
          return progress && progress->indexedCount >= third;
        },
        std::chrono::minutes(5));
    if (!app.quit()) return said("the window did not close");
    open();
    // The launch resumes that indexing before it ends: on two busy processors that can take longer
    // than the minute a journey gives a launch.
    app.start(journeys::kStandardWindowSize);
    bool launched = false;
    for (int minute = 0; minute < 30 && !launched; ++minute) launched = app.waitForLaunch();
    if (!launched) return said("the relaunch did not end");
    // At library scale, on two processors, the launch resumes the indexing and then catches up
    // with every folder.
    const bool idle = settled(app, std::chrono::minutes(30));
    close();
    return idle || said("the relaunch's catch-up did not end");
  }

  static bool said(const char* failure) {
    std::fprintf(stderr, "%s\n", failure);
    return false;
  }

  bool syncAll(JourneyApp& app, Driver& d) {
    QWidget* actions = d.control(
        QString::fromUtf8(ui::accessibility_id::kSidebarLibraryActions.data(),
                          static_cast<qsizetype>(ui::accessibility_id::kSidebarLibraryActions.size())));
    if (actions == nullptr) return false;
    // The menu's second entry, after Add Folder.
    d.clickMenuEntry(actions, 1);
    QWidget* dialog = d.control("sidebar.syncDialog");
    if (dialog == nullptr) return false;
    QWidget* confirm = d.control("confirm", {.within = dialog});
    if (confirm == nullptr) return false;
    open();
    d.click(confirm);
    const bool began = ui::testing::runEventsUntil(
        [&] { return app.store().library().isLibrarySyncInProgress(); }, std::chrono::seconds(30));
    const bool idle = began && settled(app, std::chrono::minutes(30));
    close();
    return idle || said("the sync did not end");
  }

  const Options& options_;
  MainThreadBusyClock& clock_;
  StallCount& stalls_;
  Figure figure_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

int run(const Options& options) {
  fs::create_directories(options.work);
  if (!makeBenchImages(options.work / "library-images", options.count, 7) ||
      !makeBenchImages(options.work / "small-images", options.small, 9, kSmallVocabulary) ||
      !makeBenchImages(options.work / "new-images", options.fresh, 8) ||
      !makeBenchLibrary(options.work / "library-home", options.work / "library-images", LORVEX_INDEX_TOOL) ||
      !makeBenchLibrary(options.work / "small-home", options.work / "small-images", LORVEX_INDEX_TOOL)) {
    std::fprintf(stderr, "the libraries could not be made\n");
    return 1;
  }
  StallCount stalls;
  platform::setLogSink([&stalls, show = options.showStalls](platform::LogLevel, std::string_view category,
                                                            std::string_view message) {
    if (!stalls.counting || category != "MainThreadStall") return;
    ++stalls.lines;
    if (show) std::fprintf(stderr, "  stall: %.*s\n", static_cast<int>(message.size()), message.data());
  });
  MainThreadBusyClock* clock = prepareBenchProcess("bench_stalls", options.threshold);
  if (clock == nullptr) return 1;

  const std::vector<std::string> all{"delete",    "arrivals", "tagPopover", "modelPopover",
                                     "slideshow", "catchUp",  "syncAll"};
  const std::vector<std::string>& chosen = options.scenarios.empty() ? all : options.scenarios;
  Bench bench(options, *clock, stalls);
  std::printf(
      "bench_stalls: %d images (%d for the popovers), %d new; offscreen, 1280x800; %d round(s).\n"
      "The main thread's longest single event, ms, and the events over %lld ms.\n",
      options.count, options.small, options.fresh, options.rounds,
      static_cast<long long>(options.threshold.count()));
  std::printf("%-14s %8s %8s %8s %8s %8s  %s\n", "scenario", "median", "max", "over", "cpu", "cpu-over",
              "longest event (worst round)");
  for (const std::string& scenario : chosen) {
    if (std::find(all.begin(), all.end(), scenario) == all.end()) {
      std::fprintf(stderr, "no such scenario: %s\n", scenario.c_str());
      return 1;
    }
    const bool small = scenario == "tagPopover" || scenario == "modelPopover";
    std::vector<double> longest;
    Figure worst;
    int over = 0;
    int overCPU = 0;
    double longestCPU = 0;
    for (int round = 0; round < options.rounds; ++round) {
      std::fprintf(stderr, "%s, round %d\n", scenario.c_str(), round + 1);
      const std::optional<Figure> figure =
          bench.round(scenario, options.work / (small ? "small-home" : "library-home"));
      if (!figure) {
        std::fprintf(stderr, "%s: the round did not complete\n", scenario.c_str());
        return 1;
      }
      longest.push_back(figure->longest);
      over += figure->over;
      overCPU += figure->overCPU;
      longestCPU = std::max(longestCPU, figure->longestCPU);
      if (figure->longest >= worst.longest) worst = *figure;
    }
    std::printf("%-14s %8.1f %8.1f %8d %8.1f %8d  %s\n", scenario.c_str(), median(longest),
                *std::max_element(longest.begin(), longest.end()), over, longestCPU, overCPU,
                worst.longestEvent.c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace lorvex::bench

int main(int argc, char** argv) {
  return lorvex::bench::runBench(lorvex::bench::parse(argc, argv),
                                 "bench_stalls [--work DIR] [--count N] [--small N] [--new N] [--rounds R] "
                                 "[--scenarios NAME,...] [--threshold MS] [--show-stalls] [--smoke]",
                                 lorvex::bench::run);
}
