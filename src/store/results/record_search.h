// The one way the store's features search the library for records: off the main thread, on the
// user-initiated pool, as flows of the context's scope. The results and the Trash review both page
// through it.
//
// Thread safety: called on the creating thread of `context`; the coroutines return to it.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "model/image_search_query.h"
#include "services/image_library_servicing.h"
#include "store/context/store_context.h"
#include "store/path_set.h"
#include "store/record_ref.h"

namespace lorvex {

// The first rows of a search, and whether more follow them.
struct FirstRows {
  std::vector<RecordRef> records;
  bool hasMore = false;
};

// Runs the search for the first `query.limit` records (from `query.offset` 0) on the user-initiated
// pool with `service`, and makes RecordRefs of them there. With `readOnFor`, when that image is not
// among them, reads on past them (each read as long as the rows before it, so that all of them
// cost about twice the rows they bring) until it comes or no more rows match: the records that
// came meanwhile are kept, each image once. Throws SearchCancelledError when `stop` was requested
// before or after the call.
QCoro::Task<FirstRows> searchFirstRows(StoreContext& context, ImageSearchQuery query,
                                       std::shared_ptr<ImageLibraryServicing> service,
                                       std::optional<ImageID> readOnFor, std::stop_token stop);

// searchRecords with the service in use now, its failure caught.
struct FetchedRecords {
  std::vector<RecordRef> records;
  std::exception_ptr failure;
  // fetchDeleteCandidates: the records whose file changed since it was marked.
  PathSet changedSinceMarked;
};
QCoro::Task<FetchedRecords> fetchRecords(StoreContext& context, ImageSearchQuery query, std::stop_token stop);
// fetchRecords of delete candidates, with the ones whose file changed since it was marked
// (ImageLibraryServicing::deleteCandidatesChangedSinceMarked), asked on the same turn of the pool.
QCoro::Task<FetchedRecords> fetchDeleteCandidates(StoreContext& context, ImageSearchQuery query,
                                                  std::stop_token stop);

// Keeps the first `count` records; whether there were more.
bool keepFirstRecords(std::vector<RecordRef>& records, std::size_t count);

}  // namespace lorvex
