// The search the filters describe, and its first page; stopping every result load for a change made
// in place, and starting again what was stopped.
#include <QScopedValueRollback>
#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

#include "model/search_cancelled_error.h"
#include "model/text/unicode.h"
#include "model/text/whitespace.h"
#include "store/async/run_blocking.h"
#include "store/async/signal_wait.h"
#include "store/library_failure.h"
#include "store/results/record_search.h"
#include "store/results/results_model.h"

namespace lorvex {

// Copies the filter selection field by field into a fresh query. Tag concepts go in as their ids,
// in selection order.
ImageSearchQuery ResultsModel::makeSearchQuery(std::int64_t limit, std::int64_t offset) const {
  creatingThread_.check();
  ImageSearchQuery query;
  // Every filter named: one added to the selection does not build here until the query has it.
  const auto& [filterTags, tagConcepts, aspectFilters, modelSource, onlyFavorites, onlyDeleteCandidates] =
      filters_.selection();
  query.filterTags = filterTags;
  query.filterConceptIDs.reserve(tagConcepts.size());
  for (const TagConcept& concept_ : tagConcepts) query.filterConceptIDs.push_back(concept_.id);
  query.aspectFilters = aspectFilters;
  query.source = modelSource;
  // With the favorites filter off, `favorite` is left as the query's default, so favorites are not
  // constrained. `deleteCandidate` below is always set, true or false.
  if (onlyFavorites) query.favorite = true;
  query.deleteCandidate = onlyDeleteCandidates;
  query.rootPaths = dependents_.searchRootPaths();
  // Missing files are always excluded, the same rule that matchesReviewFilters applies to loaded
  // records.
  query.includeMissing = false;
  query.sort = filters_.searchSort();
  query.limit = limit;
  query.offset = offset;
  return query;
}

bool ResultsModel::matchesReviewFilters(bool favorite, bool deleteCandidate, bool isMissing) const {
  creatingThread_.check();
  if (isMissing) return false;
  if (filters_.onlyFavorites() && !favorite) return false;
  // Delete candidates must match the filter exactly. For example, a delete candidate is rejected
  // with the filter off, and a plain record is rejected with it on.
  return deleteCandidate == filters_.onlyDeleteCandidates();
}

void ResultsModel::cancelBackgroundResultRefresh() {
  creatingThread_.check();
  if (backgroundResultRefreshTask_) {
    backgroundResultRefreshTask_.cancel();
    setBackgroundResultRefreshTask({});
  }
  // The identifier advances even when no task was running. This lets
  // waitForBackgroundResultRefresh, which waits on the old id, stop waiting.
  backgroundResultRefreshID_ += 1;
  setIsBackgroundRefreshingResults(false);
  Q_EMIT backgroundResultRefreshEnded();
}

QCoro::Task<void> ResultsModel::refreshResults(int limit, bool resetScroll) {
  return refreshResults(limit, resetScroll, std::stop_token());
}

QCoro::Task<void> ResultsModel::refreshResults(int limit, bool resetScroll, std::stop_token callerStop) {
  return refreshFirstPage(limit, resetScroll, false, callerStop);
}

QCoro::Task<void> ResultsModel::refreshResultsKeepingPick(int limit) {
  return refreshFirstPage(limit, true, true, std::stop_token());
}

QCoro::Task<void> ResultsModel::refreshFirstPage(int limit, bool resetScroll, bool keepsPick,
                                                 std::stop_token callerStop) {
  auto frame = co_await context_.scope().enter();
  creatingThread_.check();
  if (context_.needsLiveServicePreparation()) co_return;
  // A limit of zero or less still asks for one record. runningFirstPageRefresh_ keeps the raw
  // limit, and a restart clamps it again.
  const int effectiveLimit = std::max(limit, 1);
  // The focused image, read on for where the new results hold it: loaded, and belonging in them.
  std::optional<ImageID> pick;
  if (keepsPick) {
    if (const RecordRef focused = selectedRecord();
        focused != nullptr && matchesReviewFilters(focused->reviewState.favorite,
                                                   focused->reviewState.deleteCandidate, focused->isMissing))
      pick = focused->imageID;
  }
  cancelBackgroundResultRefresh();
  const SearchResultWindow::LoadTicket ticket = resultWindow_->invalidateLoads();
  setIsLoading(true);
  setIsLoadingNextPage(false);
  resultWindow_->setHasMoreRecords(false);
  cancelRefreshSearchTask();
  cancelLoadMoreTask();
  ImageSearchQuery query = makeSearchQuery(effectiveLimit, 0);
  Q_EMIT searchStarted(query.characterText);

  // The service is captured now, so the search runs against the service that was current when it
  // started.
  auto search = [this, query = std::move(query), service = context_.service(), pick](std::stop_token stop) {
    return searchFirstRows(context_, query, service, pick, stop);
  };
  const StoreTask<FirstRows> task = startStoreTask(context_.scope(), search);
  runningFirstPageRefresh_ = {limit, resetScroll, keepsPick};
  setRefreshSearchTask(task);
  // The caller giving up stops the search, in the database too.
  const std::stop_callback forwardStop(callerStop, [task] { task.cancel(); });

  FirstRows fetched;
  std::exception_ptr failure;
  try {
    fetched = co_await task;
  } catch (...) {
    failure = std::current_exception();
  }
  // A newer search, refresh or removal has taken the window over: its state stands.
  if (resultWindow_->currentLoadTicket() != ticket) co_return;
  setRefreshSearchTask({});
  if (failure) {
    // A cancellation ends silently. Either way, the window keeps its previous records.
    if (!isCancellation(failure)) context_.setErrorMessage(failure);
    setIsLoading(false);
    co_return;
  }
  {
    // The selection keeps what survives in the new results (resultWindowRecordsDidChange).
    const QScopedValueRollback applyingPersonsSearch(isApplyingPersonsSearch_, resetScroll);
    resultWindow_->replaceRecords(std::move(fetched.records), fetched.hasMore, 0);
  }
  if (resetScroll) setSearchResultsResetCount(searchResultsResetCount_ + 1);
  context_.setErrorMessage(std::nullopt);
  setIsLoading(false);
}

StoppedResultLoading ResultsModel::cancelResultLoading() {
  creatingThread_.check();
  StoppedResultLoading stopped;
  // What was running is read before the cancels below clear the task handles.
  // runningFirstPageRefresh_ is only meaningful while refreshSearchTask_ is set.
  if (refreshSearchTask_) stopped.firstPageRefresh = runningFirstPageRefresh_;
  if (backgroundResultRefreshTask_) stopped.backgroundRefresh = activeBackgroundResultRefreshMode_;
  // Advancing the epoch makes a pending refreshFirstPage return at its ticket check without
  // lowering isLoading. That is why this method lowers it itself.
  resultWindow_->invalidateLoads();
  cancelRefreshSearchTask();
  cancelLoadMoreTask();
  cancelBackgroundResultRefresh();
  setIsLoading(false);
  setIsLoadingNextPage(false);
  return stopped;
}

void ResultsModel::restartResultLoading(const StoppedResultLoading& stopped) {
  creatingThread_.check();
  if (stopped.firstPageRefresh.has_value()) {
    // A first-page search started meanwhile reads the current filters too; it stands.
    if (refreshSearchTask_) return;
    const StoppedResultLoading::FirstPageRefresh refresh = *stopped.firstPageRefresh;
    // The search is started detached and not awaited. It reads the filters as they are when it
    // runs.
    context_.startDetached([this, refresh] {
      return refreshFirstPage(refresh.limit, refresh.resetScroll, refresh.keepsPick, std::stop_token());
    });
    return;
  }
  // Refused while another refresh runs, which reads the library as it is now as well.
  if (stopped.backgroundRefresh.has_value()) scheduleBackgroundResultRefresh(*stopped.backgroundRefresh);
}

QCoro::Task<void> ResultsModel::waitForBackgroundResultRefresh(std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  // The loop ends when the task handle is cleared, when the id moves past awaitedID (for example,
  // a cancel takes it from 3 to 4), or on stop. It returns at once if no refresh is running.
  const int awaitedID = backgroundResultRefreshID_;
  ResultsModel* self = this;
  const auto ended = &ResultsModel::backgroundResultRefreshEnded;
  while (backgroundResultRefreshTask_ && backgroundResultRefreshID_ == awaitedID && !stop.stop_requested()) {
    // The conditions are checked again after each emission, because the signal alone does not say
    // which refresh ended.
    co_await nextEmission(self, ended, stop);
  }
}

void ResultsModel::cancelRefreshSearchTask() {
  if (!refreshSearchTask_) return;
  refreshSearchTask_.cancel();
  setRefreshSearchTask({});
}

void ResultsModel::cancelLoadMoreTask() {
  if (loadMoreTask_) {
    loadMoreTask_.cancel();
    setLoadMoreTask({});
  }
  // The owner id is cleared even when no task was running. A page load that finishes late then no
  // longer owns the paging fields.
  setActiveLoadMoreTaskID(std::nullopt);
}

}  // namespace lorvex
