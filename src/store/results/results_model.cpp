#include "store/results/results_model.h"

#include <utility>

#include "store/observed_value.h"

namespace lorvex {

namespace {

template <typename T>
bool isUnderWay(const StoreTask<T>& task) {
  // A flow that ended but left its handle in place has nothing more to do.
  return task && !task.isFinished();
}

}  // namespace

ResultsModel::ResultsModel(StoreContext& context, const FiltersModel& filters,
                           ImageLibraryPresentationState& presentation, ResultsDependents& dependents,
                           QObject* parent)
    : QObject(parent),
      context_(context),
      filters_(filters),
      presentation_(presentation),
      dependents_(dependents),
      selection_(std::make_unique<ResultSelection>()),
      resultWindow_(std::make_unique<SearchResultWindow>()) {
  // The window never outlives the model, so the handlers may hold it plainly.
  resultWindow_->setRecordsChangedHandler(
      [this](const SearchResultWindow::RecordsChange& change) { resultWindowRecordsDidChange(change); });
  resultWindow_->setRetiredRecordsHandler([this](std::vector<RecordRef> records) {
    releaseRecordsOn(context_.utilityPool(), std::move(records));
  });
}

ResultsModel::~ResultsModel() {
  // The window reports removals while it goes; nothing is left to keep in step by then.
  resultWindow_->setRecordsChangedHandler({});
  resultWindow_->setRetiredRecordsHandler({});
}

bool ResultsModel::hasFlowUnderWay() const {
  return isUnderWay(refreshSearchTask_) || isUnderWay(loadMoreTask_) ||
         isUnderWay(backgroundResultRefreshTask_) || isUnderWay(backgroundThumbnailGenerationTask_);
}

void ResultsModel::resultWindowRecordsDidChange(const SearchResultWindow::RecordsChange& change) {
  creatingThread_.check();
  // Records that left in place (a mark, the Trash, an undo: the person's own changes to what is
  // shown) hand the focus to a record at their place, so that marking goes on from there, and a
  // search the person asked for hands it to its first result when it leaves the picked images out.
  // Records coming in by themselves (a refresh, a page, a search after indexing) never take it from
  // the images the person picked: a selection of which nothing is left is cleared. Only the first
  // records an empty window shows take the focus when nothing is picked: the first image of a launch,
  // or the first one indexed into an empty library.
  const bool firstRecordsShown =
      windowWasEmpty_ && !selection_->primaryImage() && selection_->selectedImages().empty();
  const std::optional<int> fallback = !change.addsRecords || firstRecordsShown || isApplyingPersonsSearch_
                                          ? std::optional<int>(change.fallbackSelectionIndex)
                                          : std::nullopt;
  windowWasEmpty_ = resultWindow_->records().empty();
  const std::optional<bool> reconciled = selection_->reconcile(*resultWindow_, fallback);
  // With no image left to show the slideshow closes; one whose shown image left goes on from the
  // first image at its next step.
  if (!reconciled.has_value()) presentation_.setIsSlideshowPresented(false);
  if (change.removesRecords) shortWindowCheck_.schedule();
}

void ResultsModel::followRelocatedRecords(const std::vector<RecordRelocation>& relocations) {
  creatingThread_.check();
  // Until the next refresh re-reads the library, no loaded path names a moved record's old place,
  // which another file may hold now.
  resultWindow_->relocateRecords(relocations);
}

void ResultsModel::setSearchResultsResetCount(int value) {
  creatingThread_.check();
  assignObserved(searchResultsResetCount_, std::move(value), this,
                 &ResultsModel::searchResultsResetCountChanged);
}

void ResultsModel::setIsLoading(bool value) {
  creatingThread_.check();
  assignObserved(isLoading_, std::move(value), this, &ResultsModel::isLoadingChanged);
}

void ResultsModel::setIsLoadingNextPage(bool value) {
  creatingThread_.check();
  assignObserved(isLoadingNextPage_, std::move(value), this, &ResultsModel::isLoadingNextPageChanged);
}

void ResultsModel::setIsBackgroundRefreshingResults(bool value) {
  creatingThread_.check();
  isBackgroundRefreshingResults_ = value;
}

void ResultsModel::setRefreshSearchTask(StoreTask<FirstRows> value) {
  creatingThread_.check();
  refreshSearchTask_ = std::move(value);
}

void ResultsModel::setLoadMoreTask(StoreTask<bool> value) {
  creatingThread_.check();
  loadMoreTask_ = std::move(value);
}

void ResultsModel::setActiveLoadMoreTaskID(std::optional<int> value) {
  creatingThread_.check();
  activeLoadMoreTaskID_ = std::move(value);
}

void ResultsModel::setBackgroundResultRefreshTask(StoreTask<void> value) {
  creatingThread_.check();
  backgroundResultRefreshTask_ = std::move(value);
}

void ResultsModel::setActiveBackgroundResultRefreshMode(BackgroundResultRefreshMode value) {
  creatingThread_.check();
  activeBackgroundResultRefreshMode_ = value;
}

void ResultsModel::setNeedsFullWindowResultRefresh(bool value) {
  creatingThread_.check();
  needsFullWindowResultRefresh_ = value;
}

void ResultsModel::setBackgroundThumbnailGenerationTask(StoreTask<void> value) {
  creatingThread_.check();
  backgroundThumbnailGenerationTask_ = std::move(value);
}

}  // namespace lorvex
