/*
 * Runs library searches on the user-initiated pool through runBlocking and turns each ImageRecord
 * into a RecordRef on that pool thread. searchOnPool throws SearchCancelledError when stopped
 * before or after the search; fetchCaught wraps it and stores any exception, cancellation
 * included, in FetchedRecords::failure, and fetchRecords and fetchDeleteCandidates differ only in
 * whether changed marks are asked for. searchFirstRows throws instead, reads each page with one
 * extra row to learn whether more follow, and can read on until a given image appears.
 * keepFirstRecords trims a list read with that extra row.
 */
#include "store/results/record_search.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "model/search_cancelled_error.h"
#include "store/async/run_blocking.h"
#include "store/image_id_set.h"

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
      // Asked while `records` still holds the ImageRecords: the loop below moves them out into
      // RecordRefs.
      for (std::string& path : service->deleteCandidatesChangedSinceMarked(records))
        fetched.changedSinceMarked.insert(std::move(path));
    }
    fetched.records.reserve(records.size());
    for (ImageRecord& record : records) fetched.records.push_back(makeRecordRef(std::move(record)));
    return fetched;
  };
  FetchedRecords fetched = co_await runBlocking(context.userInitiatedPool(), stop, search);
  // Rows a search returned after its stop was requested are discarded by this throw.
  if (stop.stop_requested()) throw SearchCancelledError();
  co_return fetched;
}

QCoro::Task<FetchedRecords> fetchCaught(StoreContext& context, ImageSearchQuery query, std::stop_token stop,
                                        bool checkMarks) {
  auto frame = co_await context.scope().enter();
  std::shared_ptr<ImageLibraryServicing> service = context.service();
  FetchedRecords fetched;
  // Every exception is caught here, SearchCancelledError too, so callers tell cancellation apart
  // from other failures only by inspecting `failure`.
  try {
    fetched = co_await searchOnPool(context, std::move(query), std::move(service), stop, checkMarks);
  } catch (...) {
    fetched.failure = std::current_exception();
  }
  co_return fetched;
}

}  // namespace

QCoro::Task<FirstRows> searchFirstRows(StoreContext& context, ImageSearchQuery query,
                                       std::shared_ptr<ImageLibraryServicing> service,
                                       std::optional<ImageID> readOnFor, std::stop_token stop) {
  auto frame = co_await context.scope().enter();
  if (stop.stop_requested()) throw SearchCancelledError();
  auto search = [service = std::move(service), query = std::move(query),
                 readOnFor](std::stop_token searchStop) {
    // A limit of zero or less still reads one row: with limit 0 the first read asks for two rows
    // and keeps one.
    const std::int64_t limit = std::max<std::int64_t>(query.limit, 1);
    // One row past each read says whether more follow it.
    const auto read = [&](std::int64_t offset, std::int64_t count, std::vector<ImageRecord>& into) {
      ImageSearchQuery page = query;
      page.offset = offset;
      page.limit = count + 1;
      std::vector<ImageRecord> rows = service->searchImages(page, searchStop);
      // With count 100, 101 rows mean more follow and the extra one is dropped; 100 or fewer mean
      // the end.
      const bool more = static_cast<std::int64_t>(rows.size()) > count;
      if (more) rows.resize(static_cast<std::size_t>(count));
      const auto given = static_cast<std::int64_t>(rows.size());
      if (into.empty()) {
        into = std::move(rows);
      } else {
        into.insert(into.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      }
      return std::pair(given, more);
    };
    std::vector<ImageRecord> records;
    auto [given, hasMore] = read(0, limit, records);
    const auto holdsPick = [&](std::size_t from) {
      return std::any_of(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(),
                         [&](const ImageRecord& record) { return record.imageID == *readOnFor; });
    };
    // Reads on only when an image was asked for, the first page lacks it and more rows exist.
    if (readOnFor && hasMore && !holdsPick(0)) {
      std::int64_t rowsRead = given;
      bool found = false;
      while (!found && hasMore) {
        const std::size_t from = records.size();
        // Each read starts where the kept rows end and is as long as all of them: with limit 50
        // the reads cover rows 0 to 50, 50 to 100, 100 to 200, then 200 to 400.
        const auto [more, next] = read(rowsRead, std::max(rowsRead, limit), records);
        rowsRead += more;
        hasMore = next;
        // Only the rows this read added are searched for the image.
        found = holdsPick(from);
      }
      // Images indexed at the front between two reads push rows read already into the next one:
      // each image is kept once, where it came first.
      ImageIDSet seen;
      seen.reserve(records.size());
      // An image whose insert reports it already seen is erased, so its first position wins; a
      // first page read alone is not checked for repeats.
      std::erase_if(records, [&](const ImageRecord& record) { return !seen.insert(record.imageID); });
    }
    FirstRows rows;
    rows.hasMore = hasMore;
    rows.records.reserve(records.size());
    for (ImageRecord& record : records) rows.records.push_back(makeRecordRef(std::move(record)));
    return rows;
  };
  FirstRows rows = co_await runBlocking(context.userInitiatedPool(), stop, search);
  if (stop.stop_requested()) throw SearchCancelledError();
  co_return rows;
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
