/*
 * Turns the filter selection and the delete-candidate review flag into an ordered list of
 * localized chips, each with a stable id, and maps a chip's kind back to the filters model's
 * removal flow. from() reads the models and adds tag concepts only while the context's feature
 * switch is on; make() works only on the inputs and keeps the localizer so the bar's own texts use
 * the same one. The chipRow functions are plain arithmetic in row coordinates, used to scroll the
 * chip row past its edge cues and to size its ends. The removal and reset tasks create the model's
 * task first and then await it.
 */
#include "ui/results/active_filter_summary_presentation.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "model/overloaded.h"
#include "model/raw_value.h"
#include "model/text/unicode.h"
#include "store/context/store_context.h"
#include "store/filters/filters_model.h"
#include "store/presentation/image_library_presentation_state.h"

namespace lorvex::ui {
namespace {

using Key = AppLocalizationKey;

// The chip kinds id() and removeActiveFilter() name one by one.
constexpr std::size_t kChipKindCount = std::variant_size_v<decltype(ActiveFilterSummaryKind::value)>;

}  // namespace

// Tags are lowercased, so "Cat" and "cat" give the same id. The delete-candidate id follows
// isReviewMode, so opening the review gives that chip a new id.
std::string ActiveFilterSummaryItem::id() const {
  using Kind = ActiveFilterSummaryKind;
  static_assert(kChipKindCount == 6, "a new chip kind needs its id here and its removal below");
  return std::visit(
      Overloaded{
          [](const Kind::Tag& tag) { return "tag:" + text::lowercased(tag.tag); },
          [](const Kind::TagConcept& selected) { return "tagConcept:" + std::to_string(selected.conceptID); },
          [](const Kind::Aspect& aspect) { return "aspect:" + std::string(rawValue(aspect.aspect)); },
          [](const Kind::Model&) { return std::string("model"); },
          [](const Kind::Favorite&) { return std::string("favorite"); },
          [this](const Kind::DeleteCandidate&) {
            return std::string(isReviewMode ? "deleteCandidateReview" : "deleteCandidate");
          },
      },
      kind.value);
}

ActiveFilterSummaryInputs ActiveFilterSummaryInputs::from(const FiltersModel& filters,
                                                          const ImageLibraryPresentationState& presentation,
                                                          const StoreContext& context) {
  // Both entry points read the selection the same way; concepts replace the empty default only
  // when the feature is enabled.
  ActiveFilterSummaryInputs inputs = withoutTagConcepts(filters, presentation);
  if (context.featureAvailability().isTagConceptEnabled)
    inputs.selectedTagConcepts = filters.selectedTagConcepts();
  return inputs;
}

ActiveFilterSummaryInputs ActiveFilterSummaryInputs::withoutTagConcepts(
    const FiltersModel& filters, const ImageLibraryPresentationState& presentation) {
  // Every filter named: one added to the selection does not build here until it has its input.
  const auto& [filterTags, tagConcepts, aspectFilters, modelSource, onlyFavorites, onlyDeleteCandidates] =
      filters.selection();
  (void)tagConcepts;  // left out here; from() adds them while the feature is on
  // Designated initializers must follow the struct's declaration order, which puts modelSource
  // before aspectFilters, unlike the order unpacked from the selection above.
  return {.selectedFilterTags = filterTags,
          .modelSource = modelSource,
          .aspectFilters = aspectFilters,
          .onlyFavorites = onlyFavorites,
          .onlyDeleteCandidates = onlyDeleteCandidates,
          .isDeleteCandidateReviewPresented = presentation.isDeleteCandidateReviewPresented()};
}

ActiveFilterSummaryPresentation ActiveFilterSummaryPresentation::make(const ActiveFilterSummaryInputs& inputs,
                                                                      AppLocalization localizer) {
  using Kind = ActiveFilterSummaryKind;
  // Every input named: one added to the inputs does not build here until it has its chip.
  const auto& [filterTags, tagConcepts, modelSource, aspectFilters, onlyFavorites, onlyDeleteCandidates,
               isReviewPresented] = inputs;
  // The order of the pushes below is the display order.
  std::vector<ActiveFilterSummaryItem> items;
  // One chip per listed tag; a tag listed twice would give two chips with the same id.
  for (const auto& tag : filterTags) {
    items.push_back({Kind{Kind::Tag{tag}}, localizer.lookup(Key::filterSummaryTag, {tag}), false});
  }
  for (const auto& selected : tagConcepts) {
    items.push_back({Kind{Kind::TagConcept{selected.id}},
                     localizer.lookup(Key::filterSummaryTagConcept, {selected.displayName}), false});
  }
  // An engaged optional gives a chip even when it holds an empty string.
  if (modelSource) {
    items.push_back({Kind{Kind::Model{}}, localizer.lookup(Key::filterSummaryModel, {*modelSource}), false});
  }
  for (const auto aspect : aspectFilters) {
    // The aspect's own name is localized first and then placed into the summary format.
    const std::string aspectName = localizer.lookup(aspectFilterNameKey(aspect));
    items.push_back(
        {Kind{Kind::Aspect{aspect}}, localizer.lookup(Key::filterSummaryAspect, {aspectName}), false});
  }
  if (onlyFavorites) {
    items.push_back({Kind{Kind::Favorite{}}, localizer.lookup(Key::filterSummaryFavorite), false});
  }
  // At most one delete-candidate chip, and the review wins: with the review open it is titled with
  // the review key, has isReviewMode true and the id "deleteCandidateReview", whether or not
  // onlyDeleteCandidates is set.
  if (onlyDeleteCandidates || isReviewPresented) {
    const Key titleKey =
        isReviewPresented ? Key::filterSummaryDeleteCandidateReview : Key::filterSummaryDeleteCandidates;
    items.push_back({Kind{Kind::DeleteCandidate{}}, localizer.lookup(titleKey), isReviewPresented});
  }
  // The localizer moves into the presentation so titleText(), clearText(), resetAllText() and
  // cueText() use the same one as the chips.
  return ActiveFilterSummaryPresentation{std::move(items), std::move(localizer)};
}

std::string ActiveFilterSummaryPresentation::titleText() const {
  return localizer.lookup(Key::filterSummaryTitle);
}

std::string ActiveFilterSummaryPresentation::clearText(const ActiveFilterSummaryItem& item) const {
  return localizer.lookup(Key::filterSummaryClear, {item.title});
}

std::string ActiveFilterSummaryPresentation::resetAllText() const {
  return localizer.lookup(Key::filterSummaryResetAll);
}

std::string ActiveFilterSummaryPresentation::cueText(bool forward) const {
  return localizer.lookup(forward ? Key::filterSummaryShowNext : Key::filterSummaryShowPrevious);
}

int chipRowCueScrollTarget(const std::vector<ChipRowSpan>& items, int offset, int maximum, int viewportWidth,
                           int cueWidth, bool forward) {
  // Used when no item qualifies: the row's end in that direction.
  int target = forward ? maximum : 0;
  if (forward) {
    const int shownEnd = offset + viewportWidth - cueWidth;
    const auto next = std::find_if(items.begin(), items.end(),
                                   [&](const ChipRowSpan& item) { return item.right > shownEnd; });
    // Example: spans [0,50], [59,120], [129,200], offset 0, viewport 100, cue 20, maximum 100:
    // shownEnd is 80, the first span ending past it is [59,120], so the target is 120 - 80 = 40.
    if (next != items.end()) target = next->right - (viewportWidth - cueWidth);
  } else {
    const int shownStart = offset + cueWidth;
    const auto next = std::find_if(items.rbegin(), items.rend(),
                                   [&](const ChipRowSpan& item) { return item.left < shownStart; });
    // Example with the same spans at offset 60: shownStart is 80, the last span starting before it
    // is [59,120], so the target is 59 - 20 = 39.
    if (next != items.rend()) target = next->left - cueWidth;
  }
  // std::max keeps the upper bound at or above 0, since std::clamp needs lo <= hi; a negative
  // maximum gives 0.
  return std::clamp(target, 0, std::max(maximum, 0));
}

int chipRowScrollToShow(ChipRowSpan item, int offset, int maximum, int viewportWidth, int cueWidth) {
  const int room = viewportWidth - 2 * cueWidth;
  int target = offset;
  // Example: viewport 300, cue 20, room 260; a span [400,700] is 300 wide, more than the room, so
  // the target is 380 and its left edge sits just past the leading cue.
  if (item.left < offset + cueWidth || item.right - item.left > room) {
    target = item.left - cueWidth;
  } else if (item.right > offset + viewportWidth - cueWidth) {
    target = item.right - (viewportWidth - cueWidth);
  }
  return std::clamp(target, 0, std::max(maximum, 0));
}

ChipRowEnds chipRowEnds(int itemsWidth, int viewportWidth, int padding, int cueWidth) {
  // The fit test counts only the leading padding. Example: padding 12, cue 24, viewport 400: items
  // 380 wide give {12, 0}; items 500 wide give {24, 24}.
  if (padding + itemsWidth <= viewportWidth) return {padding, 0};
  return {std::max(padding, cueWidth), cueWidth};
}

QCoro::Task<void> removeActiveFilter(FiltersModel& filters, ActiveFilterSummaryKind kind) {
  using Kind = ActiveFilterSummaryKind;
  static_assert(kChipKindCount == 6, "a new chip kind needs its removal here and its id above");
  // Each removal is the filters model's own flow; the task is made here, before anything awaits,
  // so the kind's values are copied into it.
  auto removal =
      std::visit(Overloaded{
                     [&](const Kind::Tag& tag) { return filters.removeSelectedFilterTag(tag.tag); },
                     [&](const Kind::TagConcept& selected) {
                       return filters.removeSelectedTagConcept(selected.conceptID);
                     },
                     [&](const Kind::Aspect& aspect) { return filters.removeAspectFilter(aspect.aspect); },
                     [&](const Kind::Model&) { return filters.clearModelFilter(); },
                     [&](const Kind::Favorite&) { return filters.clearOnlyFavoritesFilter(); },
                     [&](const Kind::DeleteCandidate&) { return filters.clearOnlyDeleteCandidatesFilter(); },
                 },
                 kind.value);
  // The visitor returns the model's task unawaited; awaiting it here keeps this task running until
  // the removal ends.
  co_await removal;
}

QCoro::Task<void> resetActiveFilters(FiltersModel& filters) {
  // Created before the await, as in removeActiveFilter.
  auto clearing = filters.clearAllFilters();
  co_await clearing;
}

}  // namespace lorvex::ui
