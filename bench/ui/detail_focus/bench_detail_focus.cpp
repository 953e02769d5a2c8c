// bench_detail_focus [--records N] [--runs N]
//
// The inspector's main-thread cost per focus step: 500 records (default), each with 200 prompt
// tags, 20 character tags and a 4 KB prompt, in a store on the scripted service; the panel is
// shown offscreen, 380 px wide, and the focus steps forward one record at a time. A step is
// timed from the focus change to a laid-out panel: the store's change signal delivered, every
// section updated, and the pending layout requests processed. Reports the median and the 95th
// percentile of the steps of the median run, beside a floor on the same records: the presentation
// and the tag lists built alone (what any inspector must compute per record). Aim: p95 <= 8 ms.
//
// Then the hostile records: one whose prompt holds 1,000,000 distinct tags (an 8.9 MB prompt, all
// of them in its prompt tags, as a library indexed before tags were bounded per image holds them)
// and one whose character caption holds as many. Each is focused from an ordinary record and
// back, and its groups' "+N more" is used once; each step timed as above, in wall time and in the
// main thread's CPU time. Aim (CPU): a focus step <= 100 ms, a "+N more" step <= 16 ms. The
// program exits 1 when an aim is missed.
#include <time.h>

#include <QApplication>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../store_bench_support.h"
#include "store/image_library_store.h"
#include "store/library/library_model_test_access.h"
#include "store/support/store_harness.h"
#include "ui/detail/image_detail_panel.h"
#include "ui/detail/image_filter_tag_lists.h"
#include "ui/detail/image_filter_tags_section.h"
#include "ui/detail/metadata_inspection_presentation.h"
#include "ui/detail/tag_chip_group.h"
#include "ui/support/store_view_models.h"
#include "ui/support/ui_test_application.h"

namespace {

using lorvex::ImageLibraryStore;
using lorvex::ImageRecord;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

std::vector<ImageRecord> heavyRecords(std::size_t count) {
  std::vector<ImageRecord> records = lorvex::testing::makeLibraryRecords(count);
  for (std::size_t i = 0; i < records.size(); ++i) {
    ImageRecord& record = records[i];
    auto& m = record.metadata;
    m.provider = lorvex::GenerationMetadataProvider{"novelai", "NovelAI"};
    m.software = "NovelAI";
    m.seed = static_cast<std::int64_t>(i);
    m.width = 832;
    m.height = 1216;
    m.steps = 28;
    m.scale = 5.5;
    m.sampler = "k_euler_ancestral";
    std::string prompt;
    for (int tag = 0; tag < 200; ++tag) {
      const std::string text = "prompt tag " + std::to_string(tag) + " of " + std::to_string(i % 7);
      record.promptTags.push_back(text);
      prompt += text + ", ";
    }
    while (prompt.size() < 4096) prompt += "filler words for a long prompt, ";
    m.prompt = prompt;
    m.negativePrompt = "lowres, bad anatomy, bad hands";
    std::string caption;
    for (int tag = 0; tag < 20; ++tag) caption += "character tag " + std::to_string(tag) + ", ";
    m.characterCaptions = {{caption, {{0.5, 0.25}}}};
  }
  return records;
}

// The inspector shown offscreen, 380 px wide, over a store on the scripted service whose results
// hold `records`, the first of them focused.
struct ShownInspector {
  ShownInspector(const std::vector<ImageRecord>& records, const lorvex::ui::AppLocalization& localization) {
    harness.service->setRecords(records);
    store = harness.makeStore();
    lorvex::LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(), {"/library"});
    auto refresh = store->results().refreshResults(static_cast<int>(records.size()), true);
    harness.drainEvents();
    auto* layout = new QVBoxLayout(&window);
    panel = new lorvex::ui::ImageDetailPanel(lorvex::ui::testing::imageDetailPanelModels(*store),
                                             &localization, &window);
    layout->addWidget(panel);
    window.resize(380, 1000);
    window.show();
    store->results().moveFocus(0, false);
    harness.drainEvents();
    lorvex::ui::testing::drainUiEvents();
  }

  lorvex::testing::StoreHarness harness;
  std::unique_ptr<lorvex::ImageLibraryStore> store;
  QWidget window;  // destroyed before the store it shows
  lorvex::ui::ImageDetailPanel* panel = nullptr;
};

struct StepTime {
  double wall = 0;
  double cpu = 0;
};

StepTime stepMilliseconds(const std::function<void()>& step) {
  const auto start = Clock::now();
  const double cpuStart = lorvex::bench::threadCPUMilliseconds();
  step();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
          lorvex::bench::threadCPUMilliseconds() - cpuStart};
}

// Focus steps to and from records of a million tags, and one "+N more"; true when within the aims.
bool hostileRecordSteps(const ImageRecord& ordinary, const lorvex::ui::AppLocalization& localization) {
  constexpr int kTags = 1'000'000;
  std::string prompt;
  std::vector<std::string> tags;
  tags.reserve(kTags);
  for (int i = 0; i < kTags; ++i) {
    tags.push_back("tag" + std::to_string(i));
    prompt += tags.back() + ", ";
  }
  ImageRecord first = ordinary;
  first.file.path = "/library/first.png";
  ImageRecord promptTags = ordinary;
  promptTags.file.path = "/library/hostile-prompt.png";
  promptTags.metadata.prompt = prompt;
  promptTags.promptTags = tags;
  ImageRecord captionTags = ordinary;
  captionTags.file.path = "/library/hostile-caption.png";
  captionTags.metadata.characterCaptions = {{prompt, {}}};
  ImageRecord after = ordinary;
  after.file.path = "/library/after.png";
  ImageRecord hugeValue = ordinary;
  hugeValue.file.path = "/library/hostile-value.png";
  hugeValue.metadata.sampler = prompt;

  ShownInspector inspector({first, promptTags, after, captionTags, hugeValue}, localization);
  ImageLibraryStore& store = *inspector.store;
  lorvex::ui::ImageDetailPanel* panel = inspector.panel;

  const auto focus = [&](const ImageRecord& record) {
    return [&store, &record] {
      // The loaded record of that file: the library gave it its id.
      const std::optional<int> index = store.results().resultWindow().index(record.file.path);
      if (index)
        store.results().focusImageKeepingSelection(
            store.results().resultWindow().records()[static_cast<std::size_t>(*index)]->imageID);
    };
  };
  const auto moreOf = [&](lorvex::ui::TagChipGroup* group) {
    return [group] { group->moreButtonForTest()->click(); };
  };
  bool ok = true;
  // Judged on the main thread's CPU time: on a busy machine the wall time also counts the time the
  // thread waited for a core.
  const auto report = [&ok](const char* what, StepTime time, double aim) {
    ok = ok && time.cpu <= aim;
    std::printf("  %-44s %7.2f ms CPU, %7.2f ms wall (aim <= %.0f ms) %s\n", what, time.cpu, time.wall, aim,
                time.cpu <= aim ? "ok" : "OVER");
  };
  const auto focusStep = [&](const char* what, const ImageRecord& record) {
    report(what, stepMilliseconds(focus(record)), 100);
    if (!panel->shownRecordForTest() || panel->shownRecordForTest()->file.path != record.file.path) {
      std::fprintf(stderr, "the panel does not show %s\n", record.file.path.c_str());
      ok = false;
    }
  };
  std::printf("hostile records (1,000,000 distinct tags):\n");
  const auto* tagsSection = panel->findChild<lorvex::ui::ImageFilterTagsSection*>("detail.tags");
  focusStep("focus the record of a million prompt tags", promptTags);
  report("+N more of its prompt tags", stepMilliseconds(moreOf(tagsSection->promptGroupForTest())), 16);
  std::printf("  (prompt group: %zu tags listed, %zu chips)\n", tagsSection->groups().promptTags.size(),
              tagsSection->promptGroupForTest()->chips().size());
  focusStep("focus an ordinary record after it", after);
  focusStep("focus the record of a million caption tags", captionTags);
  report("+N more of its character tags", stepMilliseconds(moreOf(tagsSection->characterGroupForTest())), 16);
  std::printf("  (character group: %zu tags listed, %zu chips)\n", tagsSection->groups().characterTags.size(),
              tagsSection->characterGroupForTest()->chips().size());
  focusStep("focus an ordinary record after it", first);
  focusStep("focus a record of an 8.9 MB setting value", hugeValue);
  // The prompt box open, as someone reading prompts keeps it, on the 8.9 MB prompt.
  auto* promptHeader = panel->findChild<QToolButton*>("detail.metadata.longText.prompt.header");
  report("open the prompt box", stepMilliseconds([promptHeader] { promptHeader->click(); }), 100);
  focusStep("focus the 8.9 MB prompt with its box open", promptTags);
  focusStep("focus an ordinary record after it", after);
  lorvex::ui::testing::drainUiEvents();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t recordCount = 500;
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0) recordCount = static_cast<std::size_t>(std::stoul(argv[++i]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::stoi(argv[++i]);
  }
  lorvex::ui::testing::uiTestApplication();
  const std::vector<ImageRecord> records = heavyRecords(recordCount);

  // Floor: what the sections derive from a record, built alone.
  const lorvex::ui::AppLocalization& localization = lorvex::ui::AppLocalization::live();
  std::vector<double> floorSteps;
  for (const ImageRecord& record : records) {
    const auto start = Clock::now();
    const lorvex::ui::MetadataInspectionPresentation presentation(record.metadata, localization);
    const lorvex::ui::ImageFilterTagGroups groups = lorvex::ui::makeImageFilterTagGroups(record);
    floorSteps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (presentation.settingRows.empty() || groups.promptTags.empty())
      std::fprintf(stderr, "unexpected record\n");
  }

  std::vector<std::vector<double>> runSteps;
  for (int run = 0; run < runs; ++run) {
    ShownInspector inspector(records, localization);
    ImageLibraryStore& store = *inspector.store;
    lorvex::ui::ImageDetailPanel* panel = inspector.panel;

    std::vector<double> steps;
    for (std::size_t step = 1; step < recordCount; ++step) {
      const auto start = Clock::now();
      store.results().moveFocus(1, false);
      // The store's change signal is queued behind the focus change; the layout requests behind it.
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      steps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (panel->shownRecordForTest() != store.results().selectedRecord()) {
        std::fprintf(stderr, "the panel did not follow the focus at step %zu\n", step);
        return 2;
      }
    }
    runSteps.push_back(std::move(steps));
    lorvex::ui::testing::drainUiEvents();
  }
  std::sort(runSteps.begin(), runSteps.end(),
            [](const auto& a, const auto& b) { return percentile(a, 0.5) < percentile(b, 0.5); });
  const std::vector<double>& median = runSteps[runSteps.size() / 2];
  const double p50 = percentile(median, 0.5);
  const double p95 = percentile(median, 0.95);
  std::printf("focus step (%zu records, 200 prompt tags, 20 character tags, 4 KB prompt):\n", recordCount);
  std::printf("  panel: p50 %.3f ms, p95 %.3f ms, max %.3f ms (aim p95 <= 8 ms)\n", p50, p95,
              *std::max_element(median.begin(), median.end()));
  std::printf("  floor (presentation and tag lists alone): p50 %.3f ms, p95 %.3f ms\n",
              percentile(floorSteps, 0.5), percentile(floorSteps, 0.95));
  const bool hostileOK = hostileRecordSteps(records.front(), localization);
  return p95 <= 8.0 && hostileOK ? 0 : 1;
}
