#include "store/support/scripted_image_library_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "database/sqlite_image_repository_error.h"
#include "store/event_loop.h"
#include "store/support/test_image_ids.h"

// Calls are described with designated initializers that name only the fields they use; GCC 12
// warns for every omitted field even though each has a default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace lorvex::testing {

namespace {

// An empty root matches nothing. A root ending in '/' matches by prefix alone. Otherwise the path
// must be longer than the root and have a '/' right after it, so "/a/b/c" is under "/a/b", while
// "/a/bc" and "/a/b" itself are not.
bool isUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (root.back() == '/') return path.starts_with(root);
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

// True when wanted is empty. Duplicates in wanted need only one match in have.
bool containsAll(const std::vector<std::string>& have, const std::vector<std::string>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& tag) {
    return std::find(have.begin(), have.end(), tag) != have.end();
  });
}

// Each unset optional in the query places no limit. Missing records are dropped unless
// query.missing asks for them exactly, or query.includeMissing lets them through.
bool matches(const ImageRecord& record, const ImageSearchQuery& query) {
  if (query.favorite && record.reviewState.favorite != *query.favorite) return false;
  if (query.deleteCandidate && record.reviewState.deleteCandidate != *query.deleteCandidate) return false;
  if (query.missing) {
    if (record.isMissing != *query.missing) return false;
  } else if (!query.includeMissing && record.isMissing) {
    return false;
  }
  // An empty rootPaths list accepts any path. Otherwise the record must lie under at least one of
  // the roots.
  if (!query.rootPaths.empty() &&
      std::none_of(query.rootPaths.begin(), query.rootPaths.end(),
                   [&](const std::string& root) { return isUnder(record.file.path, root); })) {
    return false;
  }
  if (query.source && record.metadata.source != query.source) return false;
  return containsAll(record.promptTags, query.filterTags);
}

// Orders as the database does for each sort, with the path as the final tie-break.
bool precedes(const ImageRecord& a, const ImageRecord& b, ImageSearchSort sort) {
  // The part after the last '/', or the whole path when there is no slash.
  const auto fileName = [](const ImageRecord& r) {
    const auto slash = r.file.path.rfind('/');
    return slash == std::string::npos ? r.file.path : r.file.path.substr(slash + 1);
  };
  switch (sort) {
    case ImageSearchSort::modificationDateDescending:
      if (a.file.modificationDate != b.file.modificationDate)
        return a.file.modificationDate > b.file.modificationDate;
      return a.file.path < b.file.path;
    case ImageSearchSort::modificationDateAscending:
      if (a.file.modificationDate != b.file.modificationDate)
        return a.file.modificationDate < b.file.modificationDate;
      return a.file.path < b.file.path;
    case ImageSearchSort::fileNameAscending:
      if (fileName(a) != fileName(b)) return fileName(a) < fileName(b);
      return a.file.path < b.file.path;
    // The descending name sort also reverses the path tie-break, while both date sorts break ties
    // by ascending path.
    case ImageSearchSort::fileNameDescending:
      if (fileName(a) != fileName(b)) return fileName(a) > fileName(b);
      return a.file.path > b.file.path;
  }
  // Reached only for a value outside the four listed sorts.
  return false;
}

// Throws std::logic_error for any query condition the fallback cannot evaluate, so such a query
// fails instead of being answered as if the condition were absent.
void refuseUnmodelled(const ImageSearchQuery& query) {
  if (!query.text.empty() || !query.promptTags.empty() || !query.filterConceptIDs.empty() ||
      !query.aspectFilters.empty() || query.characterText || query.seed) {
    throw std::logic_error(
        "the scripted service does not model text, prompt tag, concept, aspect, character or seed "
        "conditions");
  }
}

// Items keep their order. An absent or empty text matches every item, otherwise the name must
// contain the text. A negative limit means no limit and 0 returns nothing. With limit 2 and three
// matches, the first two are returned.
template <typename Item>
std::vector<Item> firstMatching(const std::vector<Item>& items, const std::optional<std::string>& text,
                                std::int64_t limit, const std::string& (*name)(const Item&)) {
  std::vector<Item> result;
  for (const auto& item : items) {
    if (limit >= 0 && static_cast<std::int64_t>(result.size()) >= limit) break;
    if (!text || text->empty() || name(item).find(*text) != std::string::npos) result.push_back(item);
  }
  return result;
}

// Plain functions, because firstMatching takes its name accessor as a function pointer.
const std::string& valueOf(const TagSuggestion& s) {
  return s.value;
}
const std::string& valueOfModel(const ModelSuggestion& s) {
  return s.value;
}
const std::string& displayNameOf(const TagConcept& c) {
  return c.displayName;
}

}  // namespace

// Runs shutDown so that no call is still blocked inside this object when it is destroyed.
ScriptedImageLibraryService::~ScriptedImageLibraryService() {
  shutDown();
}

// Only calls that enter after this are held. A call already answered is unaffected.
void ScriptedImageLibraryService::hold(const std::string& name) {
  std::lock_guard lock(mutex_);
  heldNames_.insert(name);
}

void ScriptedImageLibraryService::holdAll() {
  std::lock_guard lock(mutex_);
  holdAll_ = true;
}

// Only removes the name from the held set. Calls already waiting stay held, and holdAll still
// holds the name.
void ScriptedImageLibraryService::answerImmediately(const std::string& name) {
  std::lock_guard lock(mutex_);
  heldNames_.erase(name);
}

// After this, enter holds no new call, because shutDown_ stays set and the hold settings are
// cleared.
void ScriptedImageLibraryService::shutDown() {
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    holdAll_ = false;
    heldNames_.clear();
  }
  // Every waiting call gets the default answer: an override if one is set, otherwise its fallback.
  releaseAll();
  // Wait until every woken call has left its wait, so that nothing touches this object after.
  std::unique_lock lock(mutex_);
  // blocked_ falls as each woken thread leaves enter, which notifies left_ each time.
  left_.wait(lock, [this] { return blocked_ == 0; });
}

// The call goes on to its override or fallback as if it had never been held.
void ScriptedImageLibraryService::release(std::uint64_t id) {
  settle(id, Outcome{UseDefault{}});
}

// The held call rethrows this error on its own thread, from answer.
void ScriptedImageLibraryService::fail(std::uint64_t id, std::exception_ptr error) {
  settle(id, Outcome{std::move(error)});
}

void ScriptedImageLibraryService::releaseAll() {
  std::lock_guard lock(mutex_);
  // Entries that already have an outcome keep it. Each entry is woken through its own condition
  // variable.
  for (auto& [id, held] : held_) {
    if (held.outcome) continue;
    held.outcome.emplace(UseDefault{});
    held.released->notify_one();
  }
}

void ScriptedImageLibraryService::settle(std::uint64_t id, Outcome outcome) {
  std::lock_guard lock(mutex_);
  auto found = held_.find(id);
  // An unknown id, or one already settled, is reported as a test failure and the first outcome is
  // kept.
  if (found == held_.end() || found->second.outcome) {
    ADD_FAILURE() << "call " << id << " is not held";
    return;
  }
  found->second.outcome = std::move(outcome);
  found->second.released->notify_one();
}

// A copy of every call in order of entry, held or not, including calls whose answer threw.
std::vector<ServiceCall> ScriptedImageLibraryService::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<ServiceCall> ScriptedImageLibraryService::calls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<ServiceCall> result;
  for (const auto& call : calls_) {
    if (call.name == name) result.push_back(call);
  }
  return result;
}

std::vector<ServiceCall> ScriptedImageLibraryService::heldCalls() const {
  std::lock_guard lock(mutex_);
  std::vector<ServiceCall> result;
  for (const auto& [id, held] : held_) {
    if (!held.outcome) result.push_back(held.call);
  }
  return result;
}

std::vector<ServiceCall> ScriptedImageLibraryService::heldCalls(const std::string& name) const {
  auto result = heldCalls();
  std::erase_if(result, [&](const ServiceCall& call) { return call.name != name; });
  return result;
}

// Counts only entries still without an outcome.
std::size_t ScriptedImageLibraryService::blockedCount() const {
  std::lock_guard lock(mutex_);
  // A released call whose thread has not woken yet is about to run on: counting it as blocked
  // would let drainEvents call the pools quiet before that call has answered.
  std::size_t waiting = 0;
  for (const auto& entry : held_) {
    if (!entry.second.outcome) ++waiting;
  }
  return waiting;
}

// Pumps the Qt event loop while waiting, so that work posted to this thread can run and reach the
// service. After two minutes it reports a failure and returns false.
bool ScriptedImageLibraryService::waitForHeld(const std::string& name, std::size_t count) const {
  application();
  // A guard against a call that never comes, not a measure of speed (see StoreHarness::drainEvents).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (heldCalls(name).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "fewer than " << count << " calls of " << name << " were ever held";
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QThread::yieldCurrentThread();
  }
  return true;
}

// The id is assigned and the call recorded under the lock, so ids follow entry order without gaps.
// recorded hands the caller a copy carrying the id, because call is moved into held_.
ScriptedImageLibraryService::Outcome ScriptedImageLibraryService::enter(ServiceCall call,
                                                                        ServiceCall& recorded) {
  std::unique_lock lock(mutex_);
  call.id = nextID_++;
  calls_.push_back(call);
  recorded = call;
  // A call entering after shutDown is never held, whatever hold settings were made.
  const bool holds = !shutDown_ && (holdAll_ || heldNames_.contains(call.name));
  if (!holds) return UseDefault{};
  const std::uint64_t id = call.id;
  held_.emplace(id, Held{std::move(call), std::nullopt});
  ++blocked_;
  // The wait goes through a local copy of the entry's handle, and the predicate looks the entry up
  // again by id after each wake. This also ignores spurious wakeups.
  const auto released = held_.at(id).released;
  released->wait(lock, [&] { return held_.at(id).outcome.has_value(); });
  Outcome outcome = std::move(*held_.at(id).outcome);
  // The entry is erased only by its own thread, after it has taken the outcome.
  held_.erase(id);
  --blocked_;
  // Lets shutDown recheck blocked_.
  left_.notify_all();
  return outcome;
}

template <typename T, typename Fallback>
T ScriptedImageLibraryService::answer(ServiceCall call, Fallback fallback) {
  ServiceCall recorded;
  Outcome outcome = enter(std::move(call), recorded);
  // A settled error is rethrown before any override or fallback runs.
  if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
  if (auto* value = std::get_if<std::any>(&outcome)) {
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      // std::any_cast throws std::bad_any_cast when the stored value is not exactly T.
      return std::any_cast<T>(std::move(*value));
    }
  }
  // The override is copied under the lock and called after the lock is released, so it runs
  // without holding mutex_.
  std::function<std::any(const ServiceCall&)> override;
  {
    std::lock_guard lock(mutex_);
    if (auto found = overrides_.find(recorded.name); found != overrides_.end()) override = found->second;
  }
  if (override) {
    std::any value = override(recorded);
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return std::any_cast<T>(std::move(value));
    }
  }
  // The fallback gets the recorded call, which carries the assigned id.
  return fallback(recorded);
}

void ScriptedImageLibraryService::setRecords(std::vector<ImageRecord> records) {
  // Ids are filled in before the lock is taken, and the whole list replaces the previous one.
  for (ImageRecord& record : records) record = withImageID(std::move(record));
  std::lock_guard lock(mutex_);
  records_ = std::move(records);
}

std::vector<ImageRecord> ScriptedImageLibraryService::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

// Filters, sorts and then pages. Negative offsets and limits count as 0, so a negative limit
// returns nothing. With four matches, offset 2 and limit 3, the page holds matches 2 and 3. The
// pointers into records_ are only used while the lock is held.
std::vector<ImageRecord> ScriptedImageLibraryService::libraryAnswer(const ImageSearchQuery& query) const {
  refuseUnmodelled(query);
  std::vector<const ImageRecord*> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
      if (matches(record, query)) matching.push_back(&record);
    }
    std::sort(matching.begin(), matching.end(),
              [&](const ImageRecord* a, const ImageRecord* b) { return precedes(*a, *b, query.sort); });
    std::vector<ImageRecord> page;
    const auto begin = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<std::int64_t>(query.offset, 0)), matching.size());
    const auto end = std::min<std::size_t>(
        begin + static_cast<std::size_t>(std::max<std::int64_t>(query.limit, 0)), matching.size());
    page.reserve(end - begin);
    for (auto i = begin; i < end; ++i) page.push_back(*matching[i]);
    return page;
  }
}

void ScriptedImageLibraryService::setRegisteredFolderSummaries(
    std::vector<RegisteredFolderSummary> summaries) {
  std::lock_guard lock(mutex_);
  summaries_ = std::move(summaries);
}

void ScriptedImageLibraryService::setTagSuggestions(std::vector<TagSuggestion> suggestions) {
  std::lock_guard lock(mutex_);
  tagSuggestions_ = std::move(suggestions);
}

void ScriptedImageLibraryService::setTagConcepts(std::vector<TagConcept> concepts) {
  std::lock_guard lock(mutex_);
  tagConcepts_ = std::move(concepts);
}

void ScriptedImageLibraryService::setModelSuggestions(std::vector<ModelSuggestion> suggestions) {
  std::lock_guard lock(mutex_);
  modelSuggestions_ = std::move(suggestions);
}

void ScriptedImageLibraryService::setThumbnailRunSummary(ThumbnailJobRunSummary summary) {
  std::lock_guard lock(mutex_);
  thumbnailRunSummary_ = std::move(summary);
}

void ScriptedImageLibraryService::setAnswer(const std::string& name,
                                            std::function<std::any(const ServiceCall&)> answer) {
  std::lock_guard lock(mutex_);
  overrides_[name] = std::move(answer);
}

// ---- ImageLibraryServicing ----

std::vector<TagConcept> ScriptedImageLibraryService::searchTagConcepts(
    const std::optional<std::string>& query, std::int64_t limit) {
  return answer<std::vector<TagConcept>>(
      ServiceCall{.name = "searchTagConcepts", .text = query, .number = limit}, [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        // Concepts are matched by display name.
        return firstMatching(tagConcepts_, query, limit, &displayNameOf);
      });
}

std::vector<TagConceptAlias> ScriptedImageLibraryService::tagConceptAliases(std::int64_t conceptID) {
  return answer<std::vector<TagConceptAlias>>(
      ServiceCall{.name = "tagConceptAliases", .number = conceptID},
      [](const ServiceCall&) { return std::vector<TagConceptAlias>{}; });
}

std::vector<TagConceptManualAssignment> ScriptedImageLibraryService::tagConceptImageAssignments(
    const std::vector<std::string>& imagePaths) {
  return answer<std::vector<TagConceptManualAssignment>>(
      ServiceCall{.name = "tagConceptImageAssignments", .paths = imagePaths},
      [](const ServiceCall&) { return std::vector<TagConceptManualAssignment>{}; });
}

TagConcept ScriptedImageLibraryService::createTagConcept(const std::string& displayName) {
  return answer<TagConcept>(
      ServiceCall{.name = "createTagConcept", .text = displayName}, [&](const ServiceCall& call) {
        // The call's id serves as the concept id, so each created concept gets a distinct id.
        return TagConcept{
            .id = static_cast<std::int64_t>(call.id), .displayName = displayName, .imageCount = 0};
      });
}

TagConcept ScriptedImageLibraryService::renameTagConcept(std::int64_t conceptID,
                                                         const std::string& displayName) {
  return answer<TagConcept>(ServiceCall{.name = "renameTagConcept", .text = displayName, .number = conceptID},
                            [&](const ServiceCall&) {
                              return TagConcept{.id = conceptID, .displayName = displayName, .imageCount = 0};
                            });
}

void ScriptedImageLibraryService::addTagConceptAlias(std::int64_t conceptID, const std::string& tag) {
  answer<void>(ServiceCall{.name = "addTagConceptAlias", .text = tag, .number = conceptID},
               [](const ServiceCall&) {});
}

void ScriptedImageLibraryService::removeTagConceptAlias(std::int64_t conceptID, const std::string& tag) {
  answer<void>(ServiceCall{.name = "removeTagConceptAlias", .text = tag, .number = conceptID},
               [](const ServiceCall&) {});
}

void ScriptedImageLibraryService::assignImagesToTagConcept(std::int64_t conceptID,
                                                           const std::vector<std::string>& imagePaths) {
  answer<void>(ServiceCall{.name = "assignImagesToTagConcept", .paths = imagePaths, .number = conceptID},
               [](const ServiceCall&) {});
}

void ScriptedImageLibraryService::unassignImagesFromTagConcept(std::int64_t conceptID,
                                                               const std::vector<std::string>& imagePaths) {
  answer<void>(ServiceCall{.name = "unassignImagesFromTagConcept", .paths = imagePaths, .number = conceptID},
               [](const ServiceCall&) {});
}

std::vector<ImageRecord> ScriptedImageLibraryService::searchImages(const ImageSearchQuery& query,
                                                                   std::stop_token stop) {
  return answer<std::vector<ImageRecord>>(ServiceCall{.name = "searchImages", .query = query, .stop = stop},
                                          [&](const ServiceCall&) {
                                            // The database looks at the token between steps; a
                                            // search stopped before it answers ends the same way.
                                            if (stop.stop_requested()) throw SearchCancelledError();
                                            // Checked only in the fallback, so a settled error or
                                            // an override answers instead of this cancellation.
                                            return libraryAnswer(query);
                                          });
}

std::vector<TagSuggestion> ScriptedImageLibraryService::tagSuggestions(const std::optional<std::string>& text,
                                                                       std::int64_t limit) {
  return answer<std::vector<TagSuggestion>>(
      ServiceCall{.name = "tagSuggestions", .text = text, .number = limit}, [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        return firstMatching(tagSuggestions_, text, limit, &valueOf);
      });
}

std::vector<ModelSuggestion> ScriptedImageLibraryService::modelSuggestions(
    const std::optional<std::string>& text, std::int64_t limit) {
  return answer<std::vector<ModelSuggestion>>(
      ServiceCall{.name = "modelSuggestions", .text = text, .number = limit}, [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        return firstMatching(modelSuggestions_, text, limit, &valueOfModel);
      });
}

std::optional<ImageDragPayload> ScriptedImageLibraryService::imageDragPayload(const ImageRecord& record) {
  return answer<std::optional<ImageDragPayload>>(
      ServiceCall{.name = "imageDragPayload", .paths = {record.file.path}},
      [](const ServiceCall&) { return std::optional<ImageDragPayload>{}; });
}

std::vector<RegisteredFolderSummary> ScriptedImageLibraryService::registeredFolderSummaries() {
  return answer<std::vector<RegisteredFolderSummary>>(ServiceCall{.name = "registeredFolderSummaries"},
                                                      [&](const ServiceCall&) {
                                                        std::lock_guard lock(mutex_);
                                                        return summaries_;
                                                      });
}

// The scripted summaries with their counts left out, as the live service lists its folders.
std::vector<RegisteredFolderSummary> ScriptedImageLibraryService::registeredFolderList() {
  return answer<std::vector<RegisteredFolderSummary>>(
      ServiceCall{.name = "registeredFolderList"}, [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        std::vector<RegisteredFolderSummary> list = summaries_;
        for (auto& summary : list) {
          // The two counts are zeroed while every other field is kept.
          summary.indexedImageCount = 0;
          summary.missingImageCount = 0;
        }
        return list;
      });
}

ImageLibraryScanSummary ScriptedImageLibraryService::scanLibrary(const std::vector<std::string>& rootURLs,
                                                                 const ProgressHandler&,
                                                                 std::stop_token stop) {
  return answer<ImageLibraryScanSummary>(ServiceCall{.name = "scanLibrary", .paths = rootURLs, .stop = stop},
                                         [](const ServiceCall&) { return ImageLibraryScanSummary{}; });
}

ImageLibraryScanSummary ScriptedImageLibraryService::scanChangedPaths(
    const std::vector<std::string>& changedURLs, const std::vector<std::string>& rootURLs,
    const ProgressHandler&, std::stop_token stop) {
  // The changed paths come first and the roots after them, in one list of the recorded call.
  auto paths = changedURLs;
  paths.insert(paths.end(), rootURLs.begin(), rootURLs.end());
  return answer<ImageLibraryScanSummary>(
      ServiceCall{.name = "scanChangedPaths", .paths = paths, .stop = stop},
      [](const ServiceCall&) { return ImageLibraryScanSummary{}; });
}

ImageLibraryScanSummary ScriptedImageLibraryService::syncRegisteredFolder(const std::string& path,
                                                                          const ProgressHandler&,
                                                                          std::stop_token stop) {
  return answer<ImageLibraryScanSummary>(
      ServiceCall{.name = "syncRegisteredFolder", .paths = {path}, .stop = stop},
      [](const ServiceCall&) { return ImageLibraryScanSummary{}; });
}

std::optional<ImageLibraryScanSummary> ScriptedImageLibraryService::resumeInterruptedIndexing(
    const ProgressHandler&, std::stop_token stop) {
  return answer<std::optional<ImageLibraryScanSummary>>(
      ServiceCall{.name = "resumeInterruptedIndexing", .stop = stop},
      [](const ServiceCall&) { return std::optional<ImageLibraryScanSummary>{}; });
}

std::optional<std::vector<std::string>> ScriptedImageLibraryService::interruptedIndexingRootURLs() {
  return answer<std::optional<std::vector<std::string>>>(
      ServiceCall{.name = "interruptedIndexingRootURLs"},
      [](const ServiceCall&) { return std::optional<std::vector<std::string>>{}; });
}

std::vector<std::string> ScriptedImageLibraryService::restoreFolderAccess() {
  return answer<std::vector<std::string>>(ServiceCall{.name = "restoreFolderAccess"},
                                          [](const ServiceCall&) { return std::vector<std::string>{}; });
}

std::optional<RegisteredFolderEventCheckpoint> ScriptedImageLibraryService::folderEventCheckpoint(
    const std::vector<std::string>& rootURLs) {
  return answer<std::optional<RegisteredFolderEventCheckpoint>>(
      ServiceCall{.name = "folderEventCheckpoint", .paths = rootURLs},
      [](const ServiceCall&) { return std::optional<RegisteredFolderEventCheckpoint>{}; });
}

std::uint64_t ScriptedImageLibraryService::currentFolderEventID() {
  return answer<std::uint64_t>(ServiceCall{.name = "currentFolderEventID"},
                               [](const ServiceCall&) { return std::uint64_t{0}; });
}

void ScriptedImageLibraryService::storeFolderEventID(const std::vector<std::string>& rootURLs,
                                                     std::uint64_t eventID) {
  answer<void>(
      ServiceCall{
          .name = "storeFolderEventID", .paths = rootURLs, .number = static_cast<std::int64_t>(eventID)},
      [](const ServiceCall&) {});
}

RegisteredFolderRoots ScriptedImageLibraryService::registeredFolderRoots() {
  return answer<RegisteredFolderRoots>(ServiceCall{.name = "registeredFolderRoots"},
                                       [](const ServiceCall&) { return RegisteredFolderRoots{}; });
}

void ScriptedImageLibraryService::startMonitoring(const std::vector<std::string>& rootURLs,
                                                  std::optional<std::uint64_t> sinceEventID,
                                                  FolderChangeHandler onChange,
                                                  FolderMonitoringFailureHandler onEnded) {
  // An absent sinceEventID is recorded as 0. The handlers are stored only after answer returns, so
  // a held call leaves isMonitoring false until it is released, and a failed one stores nothing.
  answer<void>(ServiceCall{.name = "startMonitoring",
                           .paths = rootURLs,
                           .number = static_cast<std::int64_t>(sinceEventID.value_or(0))},
               [](const ServiceCall&) {});
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
  onEnded_ = std::move(onEnded);
}

void ScriptedImageLibraryService::stopMonitoring() {
  answer<void>(ServiceCall{.name = "stopMonitoring"}, [](const ServiceCall&) {});
  // As with starting, a failed stop leaves the handlers in place.
  std::lock_guard lock(mutex_);
  onChange_ = nullptr;
  onEnded_ = nullptr;
}

bool ScriptedImageLibraryService::deliverFolderChanges(const RegisteredFolderChangeBatch& batch) {
  FolderChangeHandler onChange;
  {
    std::lock_guard lock(mutex_);
    onChange = onChange_;
  }
  if (!onChange) return false;
  // The handler runs on a separate thread without the lock, and this returns only after it
  // finishes. The capture by reference holds because of the join.
  std::thread([&] { onChange(batch); }).join();
  return true;
}

bool ScriptedImageLibraryService::endMonitoring(const FolderChangeMonitorError& error) {
  FolderMonitoringFailureHandler onEnded;
  {
    std::lock_guard lock(mutex_);
    // Taking the handler clears it, so a second endMonitoring returns false. It also ends change
    // delivery.
    onEnded = std::exchange(onEnded_, nullptr);
    onChange_ = nullptr;
  }
  if (!onEnded) return false;
  std::thread([&] { onEnded(error); }).join();
  return true;
}

void ScriptedImageLibraryService::watchMounts(std::function<void()> onChange) {
  // As with startMonitoring, the handler is stored only after the recorded call is answered.
  answer<void>(ServiceCall{.name = "watchMounts"}, [](const ServiceCall&) {});
  std::lock_guard lock(mutex_);
  onMountsChanged_ = std::move(onChange);
}

void ScriptedImageLibraryService::stopWatchingMounts() {
  answer<void>(ServiceCall{.name = "stopWatchingMounts"}, [](const ServiceCall&) {});
  std::lock_guard lock(mutex_);
  onMountsChanged_ = nullptr;
}

bool ScriptedImageLibraryService::changeMounts() {
  std::function<void()> onChange;
  {
    std::lock_guard lock(mutex_);
    onChange = onMountsChanged_;
  }
  if (!onChange) return false;
  // The handler runs off the calling thread and without the lock, and this returns after it ends.
  std::thread([&] { onChange(); }).join();
  return true;
}

bool ScriptedImageLibraryService::isWatchingMounts() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(onMountsChanged_);
}

bool ScriptedImageLibraryService::isMonitoring() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(onChange_);
}

void ScriptedImageLibraryService::registerFolders(const std::vector<std::string>& folderURLs) {
  answer<void>(ServiceCall{.name = "registerFolders", .paths = folderURLs}, [](const ServiceCall&) {});
}

void ScriptedImageLibraryService::unregisterFolder(const std::string& path) {
  answer<void>(ServiceCall{.name = "unregisterFolder", .paths = {path}}, [](const ServiceCall&) {});
}

void ScriptedImageLibraryService::reauthorizeFolder(const std::string& selectedURL, const std::string& path) {
  answer<void>(ServiceCall{.name = "reauthorizeFolder", .paths = {selectedURL, path}},
               [](const ServiceCall&) {});
}

// An unknown path throws, and no record changes.
void ScriptedImageLibraryService::updateReviewState(const std::string& path, const ReviewState& state) {
  answer<void>(ServiceCall{.name = "updateReviewState", .paths = {path}}, [&](const ServiceCall&) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(records_.begin(), records_.end(),
                              [&](const ImageRecord& r) { return r.file.path == path; });
    if (found == records_.end()) throw SQLiteImageRepositoryV3Error::recordNotFound(path);
    found->reviewState = state;
  });
}

std::vector<PickedImageWrite> ScriptedImageLibraryService::updateReviewStates(
    const std::vector<ReviewStateUpdate>& updates) {
  std::vector<std::string> paths;
  for (const auto& update : updates) paths.push_back(update.path);
  return answer<std::vector<PickedImageWrite>>(
      ServiceCall{.name = "updateReviewStates", .paths = paths}, [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        // Every path is found before any record changes, as the library refuses the whole list; a
        // picked image is found by its id, and left as it is when it is gone or holds other bytes.
        std::vector<ImageRecord*> targets;
        std::vector<PickedImageWrite> outcome;
        for (const auto& update : updates) {
          auto found = std::find_if(records_.begin(), records_.end(), [&](const ImageRecord& r) {
            return update.picked ? r.imageID == update.picked->imageID : r.file.path == update.path;
          });
          // A picked image whose stored and picked hashes are both present and differ is reported
          // as changed and left alone. If either hash is absent it is written. An id found nowhere
          // is reported as gone.
          if (update.picked) {
            const bool changed = found != records_.end() && found->contentSHA256 &&
                                 update.picked->contentSHA256 &&
                                 *found->contentSHA256 != *update.picked->contentSHA256;
            outcome.push_back(found == records_.end() ? PickedImageWrite::gone
                              : changed               ? PickedImageWrite::changed
                                                      : PickedImageWrite::written);
            // A null target marks an entry that the second pass skips.
            targets.push_back(outcome.back() == PickedImageWrite::written ? &*found : nullptr);
            continue;
          }
          if (found == records_.end()) throw SQLiteImageRepositoryV3Error::recordNotFound(update.path);
          targets.push_back(&*found);
          outcome.push_back(PickedImageWrite::written);
        }
        // Records change only in this second pass, so a throw in the first pass leaves every
        // record as it was.
        for (std::size_t i = 0; i < updates.size(); ++i) {
          if (targets[i] != nullptr) targets[i]->reviewState = updates[i].state;
        }
        return outcome;
      });
}

std::vector<RestoredDeleteCandidate> ScriptedImageLibraryService::restoreDeleteCandidateStates(
    const std::vector<DeleteCandidateStateRestore>& restores) {
  using Outcome = RestoredDeleteCandidate::Outcome;
  std::vector<std::string> paths;
  for (const auto& restore : restores) paths.push_back(restore.path);
  return answer<std::vector<RestoredDeleteCandidate>>(
      ServiceCall{.name = "restoreDeleteCandidateStates", .paths = paths}, [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        // As the library answers: each entry in order, on the image it names wherever it is; none
        // for one whose file is missing (nothing written) or that is gone, said to have its name
        // taken when another image is at its path.
        std::vector<RestoredDeleteCandidate> answers;
        for (const auto& restore : restores) {
          auto found = std::find_if(records_.begin(), records_.end(), [&](const ImageRecord& record) {
            return restore.picked ? record.imageID == restore.picked->imageID
                                  : record.file.path == restore.path;
          });
          // A picked image whose file is missing is found but not written. A restore by path alone
          // writes even to a missing record.
          if (found != records_.end() && !(restore.picked && found->isMissing)) {
            found->reviewState.deleteCandidate = restore.deleteCandidate;
            answers.push_back({Outcome::restored, *found});
            continue;
          }
          // This can be true only for a picked restore: when a lookup by path fails, no record has
          // that path.
          const bool nameTaken =
              found == records_.end() &&
              std::any_of(records_.begin(), records_.end(),
                          [&](const ImageRecord& record) { return record.file.path == restore.path; });
          answers.push_back({nameTaken ? Outcome::nameTaken : Outcome::notFound, std::nullopt});
        }
        return answers;
      });
}

ImageTrashSummary ScriptedImageLibraryService::moveDeleteCandidatesToTrash(
    const std::vector<ImageFileInfo>& reviewedFiles) {
  std::vector<std::string> paths;
  for (const ImageFileInfo& file : reviewedFiles) paths.push_back(file.path);
  return answer<ImageTrashSummary>(
      ServiceCall{.name = "moveDeleteCandidatesToTrash", .paths = paths, .files = reviewedFiles},
      [&](const ServiceCall&) {
        // Every requested path is reported as trashed, even one with no record. Records at those
        // paths are dropped.
        ImageTrashSummary summary;
        summary.requestedCount = static_cast<std::int64_t>(paths.size());
        summary.trashedPaths = paths;
        std::lock_guard lock(mutex_);
        std::erase_if(records_, [&](const ImageRecord& r) {
          return std::find(paths.begin(), paths.end(), r.file.path) != paths.end();
        });
        return summary;
      });
}

std::vector<std::string> ScriptedImageLibraryService::deleteCandidatesChangedSinceMarked(
    const std::vector<ImageRecord>& records) {
  std::vector<std::string> paths;
  for (const ImageRecord& record : records) paths.push_back(record.file.path);
  // None, unless a test says which.
  return answer<std::vector<std::string>>(
      ServiceCall{.name = "deleteCandidatesChangedSinceMarked", .paths = paths},
      [](const ServiceCall&) { return std::vector<std::string>{}; });
}

void ScriptedImageLibraryService::enqueueThumbnailJobs(const std::vector<std::string>& paths) {
  answer<void>(ServiceCall{.name = "enqueueThumbnailJobs", .paths = paths}, [](const ServiceCall&) {});
}

ThumbnailJobRunSummary ScriptedImageLibraryService::generatePendingThumbnails(std::int64_t limit,
                                                                              std::stop_token stop) {
  return answer<ThumbnailJobRunSummary>(
      ServiceCall{.name = "generatePendingThumbnails", .number = limit, .stop = stop},
      [&](const ServiceCall&) {
        std::lock_guard lock(mutex_);
        // The scripted summary is returned whatever the limit.
        return thumbnailRunSummary_;
      });
}

ThumbnailCacheSweepSummary ScriptedImageLibraryService::sweepThumbnailCache(double) {
  // The fraction argument is neither recorded nor used.
  return answer<ThumbnailCacheSweepSummary>(ServiceCall{.name = "sweepThumbnailCache"},
                                            [](const ServiceCall&) { return ThumbnailCacheSweepSummary{}; });
}

}  // namespace lorvex::testing
