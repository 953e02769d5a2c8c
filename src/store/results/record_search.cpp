#include "store/results/record_search.h"

#include <utility>

#include "model/search_cancelled_error.h"
#include "store/async/run_blocking.h"

namespace lorvex {

namespace {

// The search on the user-initiated pool; with `checkMarks`, also which of its delete candidates
// changed since they were marked. Throws SearchCancelledError when `stop` was requested before or
// after the call.
QCoro::Task<FetchedRecords> searchOnPool(StoreContext& context, ImageSearchQuery query,
                                         std::shared_ptr<ImageLibraryServicing> service, std::stop_token stop,
                                         bool checkMarks) {
  auto frame = co_await context.scope().enter();
  if (stop.stop_requested()) throw SearchCancelledError();
  // The records become shared on the pool thread, moved and never copied: the main thread only
  // slices the list.
  auto search = [service = std::move(service), query = std::move(query),
                 checkMarks](std::stop_token searchStop) {
    std::vector<ImageRecord> records = service->searchImages(query, searchStop);
    FetchedRecords fetched;
    if (checkMarks) {
      for (std::string& path : service->deleteCandidatesChangedSinceMarked(records))
        fetched.changedSinceMarked.insert(std::move(path));
    }
    fetched.records.reserve(records.size());
    for (ImageRecord& record : records) fetched.records.push_back(makeRecordRef(std::move(record)));
    return fetched;
  };
  FetchedRecords fetched = co_await runBlocking(context.userInitiatedPool(), stop, search);
  if (stop.stop_requested()) throw SearchCancelledError();
  co_return fetched;
}

QCoro::Task<FetchedRecords> fetchCaught(StoreContext& context, ImageSearchQuery query, std::stop_token stop,
                                        bool checkMarks) {
  auto frame = co_await context.scope().enter();
  std::shared_ptr<ImageLibraryServicing> service = context.service();
  FetchedRecords fetched;
  try {
    fetched = co_await searchOnPool(context, std::move(query), std::move(service), stop, checkMarks);
  } catch (...) {
    fetched.failure = std::current_exception();
  }
  co_return fetched;
}

}  // namespace

QCoro::Task<std::vector<RecordRef>> searchRecords(StoreContext& context, ImageSearchQuery query,
                                                  std::shared_ptr<ImageLibraryServicing> service,
                                                  std::stop_token stop) {
  auto frame = co_await context.scope().enter();
  FetchedRecords fetched = co_await searchOnPool(context, std::move(query), std::move(service), stop, false);
  co_return std::move(fetched.records);
}

QCoro::Task<FetchedRecords> fetchRecords(StoreContext& context, ImageSearchQuery query,
                                         std::stop_token stop) {
  return fetchCaught(context, std::move(query), stop, false);
}

QCoro::Task<FetchedRecords> fetchDeleteCandidates(StoreContext& context, ImageSearchQuery query,
                                                  std::stop_token stop) {
  return fetchCaught(context, std::move(query), stop, true);
}

bool keepFirstRecords(std::vector<RecordRef>& records, std::size_t count) {
  if (records.size() <= count) return false;
  records.resize(count);
  return true;
}

}  // namespace lorvex
