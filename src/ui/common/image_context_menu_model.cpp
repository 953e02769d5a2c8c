/*
 * Builds the entries of an image's context menu: revealing the file, setting or clearing the
 * favorite and delete-candidate marks, and assigning or removing tag concepts. A target is either
 * a context selection, meaning a clicked image that stands for the whole selection when it is in
 * the effective selection, or a single record. Titles, symbols and enabled states are computed
 * once, when the menu is built. Each action copies the target and a WeakModels, and locks the
 * models again when it is chosen, so choosing an entry after the store is gone does nothing. Each
 * helper handles the ContextSelection case first and otherwise reads the Single record, which may
 * be null.
 */
#include "ui/common/image_context_menu_model.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <utility>

#include "store/concepts/tag_concepts_model.h"
#include "store/context/store_context.h"
#include "store/results/results_model.h"
#include "store/review/review_model.h"

namespace lorvex::ui {

namespace {

using ContextSelection = ImageContextMenuTarget::ContextSelection;
using Single = ImageContextMenuTarget::Single;

bool isInEffectiveSelection(const ResultsModel& results, ImageID image) {
  return results.selection().effectiveSelectedImages().contains(image);
}

// The models an action works with, held weakly: the store that owns them may go while the menu is
// open.
class WeakModels {
 public:
  // QPointer works only with QObject-derived types and becomes null when its object is destroyed,
  // which is what lock() checks.
  explicit WeakModels(const ImageContextMenuModels& models)
      : results_(&models.results),
        review_(&models.review),
        concepts_(&models.concepts),
        context_(&models.context) {}

  // The models, while every one of them is still there.
  std::optional<ImageContextMenuModels> lock() const {
    // All four models must still exist. If any one is gone, the whole action is skipped rather
    // than run against only some of them.
    if (!results_ || !review_ || !concepts_ || !context_) return std::nullopt;
    return ImageContextMenuModels{*results_, *review_, *concepts_, *context_};
  }

 private:
  QPointer<ResultsModel> results_;
  QPointer<ReviewModel> review_;
  QPointer<TagConceptsModel> concepts_;
  QPointer<StoreContext> context_;
};

enum class Mark { favorite, deleteCandidate };

bool carries(const ImageRecord& record, Mark mark) {
  return mark == Mark::favorite ? record.reviewState.favorite : record.reviewState.deleteCandidate;
}

// Chosen from the menu: sets the mark on every target unless all carry it, then clears it.
void runReviewAction(const ImageContextMenuModels& models, const ImageContextMenuTarget& target, Mark mark) {
  ReviewModel& review = models.review;
  if (const auto* selection = std::get_if<ContextSelection>(&target.value)) {
    const std::vector<RecordRef> records = review.reviewTargetRecords(selection->image);
    // The value is true when any record lacks the mark, so a mixed set gets the mark on every
    // record and the mark is cleared only when all carry it. For example, three records with two
    // favorites give true, and all three become favorites.
    const bool value = std::any_of(records.begin(), records.end(),
                                   [mark](const RecordRef& record) { return !carries(*record, mark); });
    if (mark == Mark::favorite) {
      review.setFavorite(records, value);
    } else {
      review.setDeleteCandidate(records, value);
    }
    return;
  }
  const RecordRef& record = std::get<Single>(target.value).record;
  // A single record is toggled only if review updates are allowed and the record is still in the
  // result window. A record that has left the window is ignored.
  if (!record || !review.canApplyReviewUpdate() ||
      !models.results.resultWindow().indexOfImage(record->imageID))
    return;
  if (mark == Mark::favorite) {
    review.toggleFavorite({record});
  } else {
    review.toggleDeleteCandidate({record});
  }
}

ImageContextMenuEntry separator() {
  ImageContextMenuEntry entry;
  entry.kind = ImageContextMenuEntry::Kind::separator;
  return entry;
}

ImageContextMenuEntry actionEntry(std::string title, std::string symbol, bool isEnabled,
                                  std::function<void()> action) {
  // The trailing empty braces leave the submenu entries empty, since an action has no children.
  return ImageContextMenuEntry{ImageContextMenuEntry::Kind::action,
                               std::move(title),
                               std::move(symbol),
                               isEnabled,
                               std::move(action),
                               {}};
}

}  // namespace

std::vector<ReviewState> imageContextMenuReviewStates(const ResultsModel& results,
                                                      const ImageContextMenuTarget& target) {
  if (const auto* selection = std::get_if<ContextSelection>(&target.value)) {
    // A clicked image outside the effective selection is the menu's only subject, and its state is
    // the one carried in the target. Otherwise every selected record counts.
    if (!isInEffectiveSelection(results, selection->image)) return {selection->reviewState};
    std::vector<ReviewState> states;
    for (const RecordRef& record : results.selectedRecords()) states.push_back(record->reviewState);
    return states;
  }
  const RecordRef& record = std::get<Single>(target.value).record;
  if (!record) return {};
  return {record->reviewState};
}

ImageContextMenuReviewSummary summarizeReviewStates(const std::vector<ReviewState>& states) {
  ImageContextMenuReviewSummary summary;
  summary.count = static_cast<int>(states.size());
  // An empty list gives false for both flags, so the titles offer to add the mark rather than
  // remove it.
  summary.allFavorite =
      !states.empty() &&
      std::all_of(states.begin(), states.end(), [](const ReviewState& state) { return state.favorite; });
  summary.allDeleteCandidates =
      !states.empty() && std::all_of(states.begin(), states.end(),
                                     [](const ReviewState& state) { return state.deleteCandidate; });
  return summary;
}

std::optional<std::string> imageContextMenuRevealPath(const ReviewModel& review,
                                                      const ImageContextMenuTarget& target) {
  if (const auto* selection = std::get_if<ContextSelection>(&target.value)) {
    const std::vector<RecordRef> records = review.reviewTargetRecords(selection->image);
    // The file is revealed only when the targets resolve to exactly one record. A multi-image
    // selection gets no reveal entry.
    if (records.size() != 1) return std::nullopt;
    return records.front()->file.path;
  }
  const RecordRef& record = std::get<Single>(target.value).record;
  if (!record) return std::nullopt;
  return record->file.path;
}

std::vector<std::string> imageContextMenuTargetPaths(const ResultsModel& results,
                                                     const ImageContextMenuTarget& target) {
  if (const auto* selection = std::get_if<ContextSelection>(&target.value)) {
    // This mirrors imageContextMenuReviewStates: the clicked image alone when it is outside the
    // effective selection, otherwise every selected path.
    if (!isInEffectiveSelection(results, selection->image)) return {selection->path};
    std::vector<std::string> paths;
    for (const RecordRef& record : results.selectedRecords()) paths.push_back(record->file.path);
    return paths;
  }
  const RecordRef& record = std::get<Single>(target.value).record;
  if (!record) return {};
  return {record->file.path};
}

bool imageContextMenuReviewActionsEnabled(const ResultsModel& results, const ReviewModel& review,
                                          const ImageContextMenuTarget& target) {
  if (!review.canApplyReviewUpdate()) return false;
  if (const auto* selection = std::get_if<ContextSelection>(&target.value)) {
    // A selection target is enabled when the review can resolve at least one record for it. A
    // single target needs its record to be non-null and still in the result window.
    return !review.reviewTargetRecords(selection->image).empty();
  }
  const RecordRef& record = std::get<Single>(target.value).record;
  return record && results.resultWindow().indexOfImage(record->imageID).has_value();
}

std::string reviewActionTitle(AppLocalizationKey key, int count, const AppLocalization& localizer) {
  std::string title = localizer.lookup(key);
  // A count below two keeps the plain title. With three targets, for example, the bulk key is
  // formatted with the plain title and the number 3.
  if (count < 2) return title;
  return localizer.lookup(AppLocalizationKey::reviewBulkActionTitle, {std::move(title), std::int64_t{count}});
}

std::vector<ImageContextMenuEntry> makeImageContextMenu(ImageContextMenuModels models,
                                                        ImageContextMenuTarget target,
                                                        const AppLocalization& localizer,
                                                        RevealFileInFileManager reveal) {
  using Key = AppLocalizationKey;
  const ImageContextMenuReviewSummary summary =
      summarizeReviewStates(imageContextMenuReviewStates(models.results, target));
  const std::optional<std::string> revealPath = imageContextMenuRevealPath(models.review, target);
  const WeakModels weakModels(models);
  std::vector<ImageContextMenuEntry> entries;

  if (revealPath) {
    // The reveal entry is always enabled. An empty reveal callback makes choosing the entry do
    // nothing.
    entries.push_back(actionEntry(localizer.lookup(Key::commonOpenInFinder), "folder", true,
                                  [reveal = std::move(reveal), path = *revealPath] {
                                    if (reveal) reveal(path);
                                  }));
    entries.push_back(separator());
  }

  const bool reviewEnabled = imageContextMenuReviewActionsEnabled(models.results, models.review, target);
  const auto reviewAction = [&](Mark mark) {
    // The returned closure copies weakModels, target and mark, so it keeps nothing from this
    // call's frame after makeImageContextMenu returns.
    return [weakModels, target, mark] {
      if (const auto live = weakModels.lock()) runReviewAction(*live, target, mark);
    };
  };
  entries.push_back(
      actionEntry(reviewActionTitle(summary.allFavorite ? Key::reviewFavoriteRemove : Key::reviewFavoriteAdd,
                                    summary.count, localizer),
                  summary.allFavorite ? "star.slash" : "star", reviewEnabled, reviewAction(Mark::favorite)));
  entries.push_back(
      actionEntry(reviewActionTitle(summary.allDeleteCandidates ? Key::reviewDeleteCandidateRemove
                                                                : Key::reviewDeleteCandidateMark,
                                    summary.count, localizer),
                  summary.allDeleteCandidates ? "trash.slash" : "trash", reviewEnabled,
                  reviewAction(Mark::deleteCandidate)));

  const TagConceptsModel& concepts = models.concepts;
  // The tag concept section, with its leading separator, is left out when the feature is off or no
  // concepts exist.
  if (!models.context.featureAvailability().isTagConceptEnabled || concepts.tagConcepts().empty())
    return entries;

  entries.push_back(separator());
  const bool conceptsEnabled = !concepts.isTagConceptMutationInProgress();
  // This builds two submenus, assign first and then remove, each listing every concept under the
  // same enabled state.
  for (const bool assign : {true, false}) {
    ImageContextMenuEntry submenu{
        ImageContextMenuEntry::Kind::submenu,
        localizer.lookup(assign ? Key::tagConceptAssignmentAssign : Key::tagConceptAssignmentRemove),
        assign ? "tag.badge.plus" : "tag.slash",
        conceptsEnabled,
        {},
        {}};
    for (const TagConcept& concept_ : concepts.tagConcepts()) {
      submenu.entries.push_back(actionEntry(
          concept_.displayName, "tag", conceptsEnabled,
          [weakModels, target, assign, conceptID = concept_.id] {
            const auto live = weakModels.lock();
            if (!live) return;
            // Paths are collected when the entry is chosen, from the live results, not when the
            // menu was built. This makes them follow the selection as it is at that moment.
            std::vector<std::string> paths = imageContextMenuTargetPaths(live->results, target);
            TagConceptsModel* liveConcepts = &live->concepts;
            // The assignment runs detached through the context. The task holds a raw pointer to
            // the concepts model, taken after lock() succeeded.
            live->context.startDetached([liveConcepts, conceptID, paths = std::move(paths), assign] {
              return liveConcepts->setManualTagConceptAssignment(conceptID, paths, assign);
            });
          }));
    }
    entries.push_back(std::move(submenu));
  }
  return entries;
}

}  // namespace lorvex::ui
