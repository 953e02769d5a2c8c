// Keeping the loaded results current while the library changes under them, without the visible
// reset of a new search. At most one refresh runs; three checks keep a late one from doing harm:
// the window's load ticket, the refresh identifier and the refresh task's stop.
#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

#include "store/library_failure.h"
#include "store/results/record_search.h"
#include "store/results/results_model.h"

namespace lorvex {

bool ResultsModel::scheduleIndexingResultRefresh() {
  creatingThread_.check();
  const auto mode = needsFullWindowResultRefresh_ ? BackgroundResultRefreshMode::fullWindow
                                                  : BackgroundResultRefreshMode::leadingPage;
  if (!scheduleBackgroundResultRefresh(mode)) return false;
  setNeedsFullWindowResultRefresh(false);
  return true;
}

bool ResultsModel::scheduleBackgroundResultRefresh(BackgroundResultRefreshMode mode) {
  creatingThread_.check();
  if (context_.needsLiveServicePreparation()) return false;
  if (backgroundResultRefreshTask_) return false;
  backgroundResultRefreshID_ += 1;
  const int refreshID = backgroundResultRefreshID_;
  setActiveBackgroundResultRefreshMode(mode);
  auto body = [this, mode, refreshID](std::stop_token stop) {
    return mode == BackgroundResultRefreshMode::leadingPage ? refreshLeadingPage(refreshID, stop)
                                                            : refreshFullWindow(refreshID, stop);
  };
  const StoreTask<void> task = startStoreTask(context_.scope(), body);
  // A refresh that ended without suspending has finished itself already.
  if (!task.isFinished()) setBackgroundResultRefreshTask(task);
  return true;
}

QCoro::Task<void> ResultsModel::readRowsOn(RefreshRows& rows, std::int64_t limit, std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  ImageSearchQuery query = makeSearchQuery(limit + 1, rows.read);
  FetchedRecords result = co_await fetchRecords(context_, query, stop);
  rows.failure = result.failure;
  if (rows.failure) co_return;
  // The row past the limit only says that more exist: the next read starts with it.
  rows.hasMore = static_cast<std::int64_t>(result.records.size()) > limit;
  if (rows.hasMore) result.records.resize(static_cast<std::size_t>(limit));
  rows.read += static_cast<std::int64_t>(result.records.size());
  if (rows.records.empty()) {
    rows.records = std::move(result.records);
    co_return;
  }
  // Images indexed at the front between two reads push rows read already into the next one: each
  // path and each image is kept once, where it came first (an image moved between two reads shows
  // at its place in the first).
  if (rows.paths.empty()) {
    rows.paths.reserve(rows.records.size() + result.records.size());
    for (const RecordRef& record : rows.records) {
      rows.paths.insert(record->file.path);
      rows.images.insert(record->imageID);
    }
  }
  for (RecordRef& record : result.records) {
    if (rows.paths.contains(record->file.path) || rows.images.contains(record->imageID)) continue;
    rows.paths.insert(record->file.path);
    rows.images.insert(record->imageID);
    rows.records.push_back(std::move(record));
  }
}

namespace {

// The selected records a full-window refresh keeps loaded, looked for in the rows it reads: the
// loaded records keep their order among themselves, so once a loaded record from after the last
// selected one has come, a selected record not read yet has left the results.
class SelectionLookout {
 public:
  SelectionLookout(const SearchResultWindow& window, const ResultSelection& selection) : window_(window) {
    ImageIDSet selected = selection.effectiveSelectedImages();
    if (const std::optional<ImageID>& anchor = selection.anchorImage()) selected.insert(*anchor);
    for (const ImageID image : selected) {
      if (const std::optional<int> position = window.indexOfImage(image)) {
        missing_.insert(image);
        last_ = std::max(last_, *position);
      }
    }
  }

  void note(const std::vector<RecordRef>& rows, std::size_t from) {
    for (std::size_t i = from; i < rows.size() && !found(); ++i) {
      const ImageID image = rows[i]->imageID;
      missing_.erase(image);
      if (const std::optional<int> position = window_.indexOfImage(image); position && *position > last_)
        passed_ = true;
    }
  }

  // Every selected record was read, or has left the results.
  bool found() const { return missing_.empty() || passed_; }

 private:
  const SearchResultWindow& window_;
  ImageIDSet missing_;
  int last_ = -1;
  bool passed_ = false;
};

// Whether any of the rows from `from` on is loaded.
bool meetsWindow(const SearchResultWindow& window, const std::vector<RecordRef>& rows, std::size_t from) {
  return std::any_of(
      rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end(), [&](const RecordRef& record) {
        return window.indexedPosition(record->file.path) || window.indexOfImage(record->imageID);
      });
}

}  // namespace

QCoro::Task<void> ResultsModel::refreshFullWindow(int refreshID, std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  const SearchResultWindow::LoadTicket ticket = resultWindow_->invalidateLoads();
  cancelRefreshSearchTask();
  setIsLoading(false);
  const auto windowSize =
      static_cast<std::int64_t>(std::max<std::size_t>(resultWindow_->records().size(), kPageSize));
  setIsBackgroundRefreshingResults(true);
  setIsLoadingNextPage(false);
  cancelLoadMoreTask();
  const auto current = [&] { return ticket == resultWindow_->currentLoadTicket() && !stop.stop_requested(); };
  RefreshRows rows;
  co_await readRowsOn(rows, windowSize, stop);
  if (!rows.failure && current() && rows.hasMore) {
    // Images that came in front of the selected ones push them past as many rows as are loaded:
    // the refresh reads on for them, however many came, so that they stay loaded and selected.
    // Each read takes as many rows as were read before it: the library skips the rows read already
    // once per read, so all the reads together cost about twice the rows they bring.
    SelectionLookout lookout(*resultWindow_, *selection_);
    lookout.note(rows.records, 0);
    while (!rows.failure && current() && rows.hasMore && !lookout.found()) {
      const std::size_t from = rows.records.size();
      co_await readRowsOn(rows, std::max<std::int64_t>(rows.read, kPageSize), stop);
      lookout.note(rows.records, from);
    }
  }
  if (current()) {
    if (rows.failure) {
      context_.setErrorMessage(rows.failure);
    } else {
      // Records coming in by themselves take no focus: no fallback counts.
      resultWindow_->replaceRecords(std::move(rows.records), rows.hasMore, 0);
      context_.setErrorMessage(std::nullopt);
    }
  }
  finishBackgroundResultRefresh(refreshID);
}

QCoro::Task<void> ResultsModel::refreshLeadingPage(int refreshID, std::stop_token stop) {
  auto frame = co_await context_.scope().enter();
  const SearchResultWindow::LoadTicket ticket = resultWindow_->currentLoadTicket();
  setIsBackgroundRefreshingResults(true);
  const auto current = [&] {
    return ticket == resultWindow_->currentLoadTicket() && !stop.stop_requested() &&
           backgroundResultRefreshID_ == refreshID;
  };
  RefreshRows rows;
  co_await readRowsOn(rows, kPageSize, stop);
  const bool fillsWindow = resultWindow_->records().empty();
  if (!fillsWindow) {
    // More images came in front than a page holds: the refresh reads on until it meets the loaded
    // records, so that they all stay loaded behind the new ones, rather than re-reading as many
    // rows as are loaded, which would push the last loaded ones (and a selection among them) out.
    bool met = rows.failure || meetsWindow(*resultWindow_, rows.records, 0);
    while (!met && current() && rows.hasMore && rows.read < kPageSize + kRefreshReadOnLimit) {
      const std::size_t from = rows.records.size();
      co_await readRowsOn(rows, kPageSize, stop);
      met = rows.failure || meetsWindow(*resultWindow_, rows.records, from);
    }
  }
  std::vector<RecordRef>& fetched = rows.records;
  if (rows.failure) {
    if (ticket == resultWindow_->currentLoadTicket() && !stop.stop_requested())
      context_.setErrorMessage(rows.failure);
  } else if (current()) {
    if (resultWindow_->records().empty()) {
      resultWindow_->replaceRecords(std::move(fetched), rows.hasMore, 0);
      context_.setErrorMessage(std::nullopt);
    } else {
      switch (resultWindow_->mergeLeadingPage(fetched, ticket).kind) {
        case SearchResultWindow::LeadingMergeOutcome::Kind::inserted:
          context_.setErrorMessage(std::nullopt);
          break;
        case SearchResultWindow::LeadingMergeOutcome::Kind::noOverlap:
          // More new records than the refresh reads on for: only a full re-read joins them to the
          // window.
          setNeedsFullWindowResultRefresh(true);
          break;
        case SearchResultWindow::LeadingMergeOutcome::Kind::unchanged:
        case SearchResultWindow::LeadingMergeOutcome::Kind::stale:
          break;
      }
    }
  }
  // While a scan runs this page is read again and again and mostly equals what is shown: the
  // copies the window did not take are freed off this thread.
  releaseRecordsOn(context_.utilityPool(), std::move(fetched));
  finishBackgroundResultRefresh(refreshID);
}

void ResultsModel::finishBackgroundResultRefresh(int refreshID) {
  creatingThread_.check();
  if (backgroundResultRefreshID_ == refreshID) {
    setIsBackgroundRefreshingResults(false);
    if (backgroundResultRefreshTask_) setBackgroundResultRefreshTask({});
  }
  Q_EMIT backgroundResultRefreshEnded();
}

QCoro::Task<void> ResultsModel::refreshResultWindowAfterSync() {
  return refreshResultWindowAfterSync(std::stop_token());
}

QCoro::Task<void> ResultsModel::refreshResultWindowAfterSync(std::stop_token callerStop) {
  auto frame = co_await context_.scope().enter();
  creatingThread_.check();
  if (context_.needsLiveServicePreparation()) co_return;
  // A running refresh, full-window included, may have read the library before the pass's last
  // writes: the images indexed at its end would never show.
  if (backgroundResultRefreshTask_) cancelBackgroundResultRefresh();
  scheduleBackgroundResultRefresh(BackgroundResultRefreshMode::fullWindow);
  co_await waitForBackgroundResultRefresh(callerStop);
}

}  // namespace lorvex
