// The active-filter chips: which filters make chips, in what order, with which texts and ids, and
// what a chip's click and the reset button change in the store.
#include "ui/results/active_filter_summary_presentation.h"

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/filters/filters_model_test_access.h"
#include "store/image_library_store.h"
#include "store/support/store_harness.h"
#include "ui/results/echo_localization.h"

namespace lorvex::ui {
namespace {

using Kind = ActiveFilterSummaryKind;
using testing::echoLocalization;

// Chip is a plain copy of an item's id, title and review flag, so a whole expected row compares
// with == and prints in a failure message.
struct Chip {
  std::string id;
  std::string title;
  bool isReviewMode = false;
  friend bool operator==(const Chip&, const Chip&) = default;
};

// The review flag prints only when it is set, so ordinary chips show just their id and quoted
// title.
std::ostream& operator<<(std::ostream& out, const Chip& chip) {
  return out << chip.id << " \"" << chip.title << "\"" << (chip.isReviewMode ? " review" : "");
}

// The items keep the presentation's order, so a comparison also checks the order of the chips.
std::vector<Chip> chips(const ActiveFilterSummaryPresentation& presentation) {
  std::vector<Chip> result;
  for (const auto& item : presentation.items) result.push_back({item.id(), item.title, item.isReviewMode});
  return result;
}

// The titles read "key(argument)" because echoLocalization echoes each key with its arguments. Tag
// ids are lowercased, but titles keep the original letters. Chips follow one fixed order of kinds,
// whatever order the inputs come in. An open review absorbs the delete-candidate chip, and a large
// concept id must appear digit for digit.
TEST(ActiveFilterSummaryPresentationTest, NamesEveryActiveFilterInOrder) {
  const struct {
    const char* name;
    ActiveFilterSummaryInputs inputs;
    std::vector<Chip> expected;
  } rows[] = {
      {"nothing active", {}, {}},
      {"tag keeps its letters in the title, lowercased in the id",
       {.selectedFilterTags = {"Blue Hair", "ÉTÉ"}},
       {{"tag:blue hair", "filter.summary.tag(Blue Hair)"}, {"tag:été", "filter.summary.tag(ÉTÉ)"}}},
      {"every kind, in the fixed order whatever the input order",
       {.selectedFilterTags = {"cat"},
        .selectedTagConcepts = {{42, "Felines", 3}},
        .modelSource = "nai-v4",
        .aspectFilters = {ImageAspectFilter::portrait, ImageAspectFilter::square},
        .onlyFavorites = true,
        .onlyDeleteCandidates = true},
       {{"tag:cat", "filter.summary.tag(cat)"},
        {"tagConcept:42", "filter.summary.tagConcept(Felines)"},
        {"model", "filter.summary.model(nai-v4)"},
        {"aspect:portrait", "filter.summary.aspect(filter.aspect.portrait)"},
        {"aspect:square", "filter.summary.aspect(filter.aspect.square)"},
        {"favorite", "filter.summary.favorite"},
        {"deleteCandidate", "filter.summary.deleteCandidates"}}},
      {"aspects in the stored order",
       {.aspectFilters = {ImageAspectFilter::landscape, ImageAspectFilter::portrait}},
       {{"aspect:landscape", "filter.summary.aspect(filter.aspect.landscape)"},
        {"aspect:portrait", "filter.summary.aspect(filter.aspect.portrait)"}}},
      {"an empty model name is still a model", {.modelSource = ""}, {{"model", "filter.summary.model()"}}},
      {"the review open without the filter",
       {.isDeleteCandidateReviewPresented = true},
       {{"deleteCandidateReview", "filter.summary.deleteCandidateReview", true}}},
      {"the review open with the filter: one chip",
       {.onlyDeleteCandidates = true, .isDeleteCandidateReviewPresented = true},
       {{"deleteCandidateReview", "filter.summary.deleteCandidateReview", true}}},
      {"concept ids in decimal, negative included",
       {.selectedTagConcepts = {{-7, "Odd", 0}, {9007199254740993, "Big", 0}}},
       {{"tagConcept:-7", "filter.summary.tagConcept(Odd)"},
        {"tagConcept:9007199254740993", "filter.summary.tagConcept(Big)"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto presentation = ActiveFilterSummaryPresentation::make(row.inputs, echoLocalization());
    EXPECT_EQ(chips(presentation), row.expected);
    // isEmpty must agree with the chip list, including for the all-default inputs of the first
    // row.
    EXPECT_EQ(presentation.isEmpty(), row.expected.empty());
  }
}

TEST(ActiveFilterSummaryPresentationTest, TheBarsOwnTextsComeFromItsLocalizer) {
  const auto presentation =
      ActiveFilterSummaryPresentation::make({.selectedFilterTags = {"cat"}}, echoLocalization());
  EXPECT_EQ(presentation.titleText(), "filter.summary.title");
  // The clear text wraps the chip's own localized title, not its id.
  EXPECT_EQ(presentation.clearText(presentation.items.at(0)),
            "filter.summary.clear(filter.summary.tag(cat))");
  EXPECT_EQ(presentation.resetAllText(), "filter.summary.resetAll");
}

// Cue clicks on a row 387 wide in a room of 200, cues 28 wide: one item a click, within its ends.
TEST(ActiveFilterSummaryPresentationTest, AnEdgeCueClickScrollsTheRowByOneItem) {
  const std::vector<ChipRowSpan> items{{12, 60}, {69, 169}, {178, 278}, {287, 387}};
  int offset = 0;
  for (const auto& [forward, expected] :
       {std::pair{true, 106}, {true, 187}, {false, 150}, {false, 41}, {false, 0}}) {
    // The arguments are offset, the maximum offset 187 (387 − 200), the room 200 and the cue 28.
    // Forward from 0, the trailing cue starts at 172, and item {178,278} crosses it, so the target
    // is 278 − 172 = 106. From 106, item {287,387} gives 387 − 172 = 215, which is clamped to 187.
    // Backward from 187, the leading cue ends at 215, and item {178,278} gives 178 − 28 = 150.
    // Then {69,169} gives 41, and {12,60} gives −16, which is clamped to 0.
    offset = chipRowCueScrollTarget(items, offset, 187, 200, 28, forward);
    EXPECT_EQ(offset, expected);
  }
}

// A chip given the keyboard, in a room of 200 with cues 28 wide and the row's end at 187: moved
// clear of the cue it lies under (inside the viewport too), left where it is when it is clear.
TEST(ActiveFilterSummaryPresentationTest, AFocusedChipShowsClearOfTheCues) {
  const struct {
    const char* name;
    ChipRowSpan item;
    int offset;
    int expected;
  } rows[] = {
      {"clear already", {69, 169}, 20, 20},
      {"inside the viewport, under the leading fade", {69, 169}, 60, 41},
      {"out at the leading edge", {12, 60}, 100, 0},
      {"inside the viewport, under the trailing fade", {178, 278}, 100, 106},
      {"out at the trailing edge: the row's end", {287, 387}, 0, 187},
      {"wider than the room: from its leading edge", {69, 240}, 0, 41},
  };
  // Worked rows: at offset 60 the leading cue ends at 88, so item 69 needs 69 − 28 = 41. At offset
  // 100 the trailing cue starts at 272, so item end 278 needs 278 − 172 = 106. Item {69,240} is
  // 171 wide, more than the 144 between the cues, so it is placed from its left edge at 41.
  for (const auto& row : rows)
    EXPECT_EQ(chipRowScrollToShow(row.item, row.offset, 187, 200, 28), row.expected) << row.name;
}

// A room 200 wide, the bar's padding 12, cues 28 wide: items that fit keep the padding alone; items
// that do not get a cue's width at each end, and cue clicks then take the row to either end with no
// item under the cue there.
TEST(ActiveFilterSummaryPresentationTest, AnOverflowingChipRowKeepsACuesWidthAtEachEnd) {
  for (const auto& [itemsWidth, padding, expected] : {std::tuple{188, 12, ChipRowEnds{12, 0}},
                                                      {189, 12, ChipRowEnds{28, 28}},
                                                      {375, 40, ChipRowEnds{40, 28}}}) {
    // 188 + 12 fits the room of 200 exactly, so only the leading padding is kept. 189 + 12
    // overflows by one, so each end gets the cue's 28. With padding 40 the leading end keeps the
    // larger 40, and the trailing end still gets 28.
    EXPECT_EQ(chipRowEnds(itemsWidth, 200, padding, 28), expected) << itemsWidth << " " << padding;
  }
  // The items of the test above, 375 wide, moved past the leading end: 431 wide in all.
  const ChipRowEnds ends = chipRowEnds(375, 200, 12, 28);
  // These are the earlier items shifted right by 16, so the first starts at the leading end of 28.
  // The last ends at 403, and 403 + 28 gives the 431 total width.
  const std::vector<ChipRowSpan> items{{28, 76}, {85, 185}, {194, 294}, {303, 403}};
  // The maximum offset is 403 + 28 − 200 = 231.
  const int maximum = items.back().right + ends.trailing - 200;
  int offset = 0;
  for (int click = 0; click < 6; ++click)
    offset = chipRowCueScrollTarget(items, offset, maximum, 200, 28, true);
  EXPECT_EQ(offset, maximum);
  // At offset 231 the last item ends at 403 − 231 = 172, exactly where the trailing cue begins.
  EXPECT_LE(items.back().right - offset, 200 - 28);
  for (int click = 0; click < 6; ++click)
    offset = chipRowCueScrollTarget(items, offset, maximum, 200, 28, false);
  EXPECT_EQ(offset, 0);
  // Back at offset 0, the first item starts at 28, exactly clear of the leading cue.
  EXPECT_GE(items.front().left - offset, 28);
}

TEST(ActiveFilterSummaryPresentationTest, ReadsTheStoreWithConceptsOnlyWhileTheyAreEnabled) {
  for (const bool conceptsEnabled : {true, false}) {
    SCOPED_TRACE(conceptsEnabled);
    lorvex::testing::StoreHarness h;
    lorvex::testing::StoreOptions options;
    // Each pass builds a fresh harness and store, so the flag under test is the only difference
    // between the two runs.
    options.featureAvailability.isTagConceptEnabled = conceptsEnabled;
    auto store = h.makeStore(options);
    FiltersModelTestAccess::setSelectedFilterTags(store->filters(), {"Cat"});
    FiltersModelTestAccess::setSelectedTagConcepts(store->filters(), {{5, "Felines", 2}});
    store->filters().setSelectedModelSource("nai-v4");
    FiltersModelTestAccess::setSelectedAspectFilters(store->filters(), {ImageAspectFilter::square});
    FiltersModelTestAccess::setOnlyFavorites(store->filters(), true);
    store->presentation().setIsDeleteCandidateReviewPresented(true);
    const auto presentation = ActiveFilterSummaryPresentation::make(
        ActiveFilterSummaryInputs::from(store->filters(), store->presentation(), store->context()),
        echoLocalization());
    std::vector<std::string> ids;
    for (const auto& item : presentation.items) ids.push_back(item.id());
    // "Cat" is lowercased in the id, and the review chip comes last. No delete-candidate chip
    // appears, because only the review is open.
    std::vector<std::string> expected{"tag:cat", "model", "aspect:square", "favorite",
                                      "deleteCandidateReview"};
    // With concepts disabled, the selected concept makes no chip even though the filters still
    // hold it.
    if (conceptsEnabled) expected.insert(expected.begin() + 1, "tagConcept:5");
    EXPECT_EQ(ids, expected);
  }
}

// The filter state a removal starts from and ends in.
struct Filters {
  std::vector<std::string> tags = {};
  // Only concept ids are compared, because apply gives every concept the same name and count.
  std::vector<std::int64_t> conceptIDs = {};
  std::optional<std::string> model = std::nullopt;
  std::vector<ImageAspectFilter> aspects = {};
  bool favorites = false;
  bool deleteCandidates = false;
  bool reviewShown = false;
  friend bool operator==(const Filters&, const Filters&) = default;
};

// Every field is written, empty ones included, so a row's before state fully replaces the store's
// defaults.
void apply(ImageLibraryStore& store, const Filters& filters) {
  FiltersModelTestAccess::setSelectedFilterTags(store.filters(), filters.tags);
  std::vector<TagConcept> concepts;
  for (const auto id : filters.conceptIDs) concepts.push_back({id, "concept", 1});
  FiltersModelTestAccess::setSelectedTagConcepts(store.filters(), concepts);
  store.filters().setSelectedModelSource(filters.model);
  FiltersModelTestAccess::setSelectedAspectFilters(store.filters(), filters.aspects);
  FiltersModelTestAccess::setOnlyFavorites(store.filters(), filters.favorites);
  FiltersModelTestAccess::setOnlyDeleteCandidates(store.filters(), filters.deleteCandidates);
  store.presentation().setIsDeleteCandidateReviewPresented(filters.reviewShown);
}

Filters read(const ImageLibraryStore& store) {
  Filters filters{store.filters().selectedFilterTags(),
                  {},
                  store.filters().selectedModelSource(),
                  store.filters().selectedAspectFilters(),
                  store.filters().onlyFavorites(),
                  store.filters().onlyDeleteCandidates(),
                  store.presentation().isDeleteCandidateReviewPresented()};
  // The concept ids are collected here because the store holds whole TagConcept values, not bare
  // ids.
  for (const auto& selected : store.filters().selectedTagConcepts())
    filters.conceptIDs.push_back(selected.id);
  return filters;
}

TEST(ActiveFilterSummaryPresentationTest, AChipClickRemovesOnlyItsFilterAndTheResetClearsAll) {
  const Filters everything{
      {"cat", "dog"}, {3, 4}, "nai-v4", {ImageAspectFilter::portrait, ImageAspectFilter::square},
      true,           true,   true};
  // A missing kind stands for the reset button in the clicks of a row.
  const std::optional<Kind> reset = std::nullopt;
  const struct {
    const char* name;
    Filters before;
    std::vector<std::optional<Kind>> clicks;  // nothing: the reset button
    Filters after;
    // The expected number of searchImages calls, which counts how many refreshes the clicks
    // caused.
    std::size_t searches;
  } rows[] = {
      {"tag",
       everything,
       {Kind{Kind::Tag{"cat"}}},
       {{"dog"},
        {3, 4},
        "nai-v4",
        {ImageAspectFilter::portrait, ImageAspectFilter::square},
        true,
        true,
        true},
       1},
      {"concept",
       everything,
       {Kind{Kind::TagConcept{3}}},
       {{"cat", "dog"},
        {4},
        "nai-v4",
        {ImageAspectFilter::portrait, ImageAspectFilter::square},
        true,
        true,
        true},
       1},
      {"model",
       everything,
       {Kind{Kind::Model{}}},
       {{"cat", "dog"},
        {3, 4},
        std::nullopt,
        {ImageAspectFilter::portrait, ImageAspectFilter::square},
        true,
        true,
        true},
       1},
      {"model clicked twice refreshes once",
       {.model = "nai-v4"},
       {Kind{Kind::Model{}}, Kind{Kind::Model{}}},
       {},
       1},
      {"model chip with no model selected", {}, {Kind{Kind::Model{}}}, {}, 0},
      {"aspect",
       everything,
       {Kind{Kind::Aspect{ImageAspectFilter::square}}},
       {{"cat", "dog"}, {3, 4}, "nai-v4", {ImageAspectFilter::portrait}, true, true, true},
       1},
      {"favorites",
       everything,
       {Kind{Kind::Favorite{}}},
       {{"cat", "dog"},
        {3, 4},
        "nai-v4",
        {ImageAspectFilter::portrait, ImageAspectFilter::square},
        false,
        true,
        true},
       1},
      {"delete candidates closes the review too",
       everything,
       {Kind{Kind::DeleteCandidate{}}},
       {{"cat", "dog"},
        {3, 4},
        "nai-v4",
        {ImageAspectFilter::portrait, ImageAspectFilter::square},
        true,
        false,
        false},
       1},
      {"review chip without the filter", {.reviewShown = true}, {Kind{Kind::DeleteCandidate{}}}, {}, 1},
      {"reset", everything, {reset}, {}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    lorvex::testing::StoreHarness h;
    // Empty results let each refresh finish without any records to handle.
    h.service->setAnswer("searchImages", [](const lorvex::testing::ServiceCall&) {
      return std::any(std::vector<ImageRecord>{});
    });
    lorvex::testing::StoreOptions options;
    options.featureAvailability.isTagConceptEnabled = true;
    // The saved tags are set apart from the selected ones, so the check below shows that removals
    // and reset leave them untouched.
    options.savedFilterTags = {"cat", "dog", "fox"};
    auto store = h.makeStore(options);
    apply(*store, row.before);
    // Clicks made before any of their tasks ran, as two quick clicks are.
    std::vector<QCoro::Task<void>> tasks;
    for (const auto& click : row.clicks) {
      // All tasks are created before any runs, as with two quick clicks. So the second removal
      // starts from the state the first has not yet changed.
      tasks.push_back(click ? removeActiveFilter(store->filters(), *click)
                            : resetActiveFilters(store->filters()));
    }
    // Draining the events runs the queued tasks and their searches to completion before the state
    // is read.
    h.drainEvents();
    for (const auto& task : tasks) EXPECT_TRUE(task.isReady());
    EXPECT_EQ(read(*store), row.after);
    EXPECT_EQ(store->filters().savedFilterTags(), (std::vector<std::string>{"cat", "dog", "fox"}));
    EXPECT_EQ(h.service->calls("searchImages").size(), row.searches);
  }
}

}  // namespace
}  // namespace lorvex::ui
