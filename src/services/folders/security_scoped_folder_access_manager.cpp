#include "services/folders/security_scoped_folder_access_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "model/text/paths.h"
#include "model/text/unicode.h"
#include "platform/base64.h"
#include "platform/bookmark_codec.h"
#include "platform/file_attributes.h"
#include "platform/json_nesting.h"
#include "platform/log.h"
#include "platform/mounts.h"
#include "platform/regular_file.h"
#include "services/folders/canonical_folder_path.h"
#include "services/folders/stored_bookmarks_error.h"
#include "services/indexing/file_content_hasher.h"
#include "services/library_error_translation.h"

namespace lorvex {
namespace {

using Json = nlohmann::json;
using DecodingKind = StoredBookmarksError::Kind;

constexpr std::size_t kMaxNesting = 32;
// Files of the library a folder found by its place alone is compared with; a match of a few ends
// the comparison early.
constexpr std::size_t kComparedFiles = 24;
constexpr int kEnoughSameFiles = 3;
constexpr const char* kAccessDeniedMessage = "フォルダへのアクセス権限がありません。";
constexpr const char* kMissingMessage = "フォルダが見つかりません。";
constexpr const char* kUnreadableMessage = "フォルダを読み取れません。";

const Json& member(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    throw StoredBookmarksError(DecodingKind::keyNotFound,
                               std::string("No value for the key \"") + name + "\"");
  }
  if (found->is_null()) {
    throw StoredBookmarksError(DecodingKind::valueNotFound,
                               std::string("Null value for the key \"") + name + "\"");
  }
  if (!found->is_string()) {
    throw StoredBookmarksError(DecodingKind::typeMismatch,
                               std::string("Expected text for the key \"") + name + "\"");
  }
  return *found;
}

std::string describe(const std::exception_ptr& error) {
  return folderAccessErrorDetails(error).description;
}

bool isWithin(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) &&
                            (folder.ends_with('/') || path[folder.size()] == '/'));
}

}  // namespace

FolderAccessManagerError FolderAccessManagerError::reauthorizationPathMismatch(const std::string& expected,
                                                                               const std::string& selected) {
  return FolderAccessManagerError(
      Code::reauthorizationPathMismatch,
      "選択されたフォルダが登録済みフォルダと一致しません。登録: " + expected + ", 選択: " + selected,
      expected, selected);
}

FolderAccessManagerError FolderAccessManagerError::folderPathNotStorable() {
  return FolderAccessManagerError(
      Code::folderPathNotStorable,
      "フォルダのパスに UTF-8 として読めない文字が含まれているため、登録できません。");
}

SecurityScopedFolderAccessManager::Functions SecurityScopedFolderAccessManager::Functions::live() {
  Functions functions;
  functions.createBookmarkData = [](const std::string& url, std::uint64_t) {
    return platform::createBookmarkData(url);
  };
  functions.resolveBookmark = [](std::span<const std::uint8_t> data, std::uint64_t) {
    auto resolution = platform::resolveBookmarkData(data);
    return ResolvedBookmark{std::move(resolution.path), resolution.isStale, resolution.found,
                            resolution.fileSystemPresent};
  };
  // A folder is readable when it can be listed: both read and search permission. Not readable
  // (false) is the system's EACCES, which the folder's row names; any other refusal names itself.
  functions.readabilityProvider = [](const std::string& url) {
    if (::access(url.c_str(), R_OK | X_OK) == 0) return true;
    const int error = errno;
    if (error == EACCES) return false;
    throw std::filesystem::filesystem_error("Cannot check whether the folder can be read", url,
                                            std::error_code(error, std::generic_category()));
  };
  functions.bookmarkNamesFolder = [](std::span<const std::uint8_t> data, const std::string& url) {
    return platform::bookmarkNamesFolder(data, url);
  };
  functions.bookmarkKnowsFolderByPlaceAlone = [](std::span<const std::uint8_t> data) {
    return platform::bookmarkKnowsFolderByPlaceAlone(data);
  };
  functions.mountIDAt = [](const std::string& path) -> std::optional<std::uint64_t> {
    const std::optional<platform::Mount> mount = platform::currentMountHolding(path);
    if (!mount) return std::nullopt;
    return mount->mountID;
  };
  functions.fileAt = [](const std::string& path) -> std::optional<std::pair<std::int64_t, double>> {
    const std::optional<platform::FileAttributes> attributes = platform::readFileAttributes(path);
    if (!attributes || attributes->kind != platform::FileKind::regularFile) return std::nullopt;
    return std::pair{attributes->size, attributes->modificationTime};
  };
  functions.contentAt = [](const std::string& path) -> std::optional<std::string> {
    try {
      return FileContentHasher().sha256Hex(path);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  functions.startAccessingSecurityScopedResource = [](const std::string&) { return true; };
  functions.stopAccessingSecurityScopedResource = [](const std::string&) {};
  functions.isExistingDirectory = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  return functions;
}

SecurityScopedFolderAccessManager::SecurityScopedFolderAccessManager(
    platform::Settings userDefaults, std::string key,
    std::shared_ptr<FolderAccessDiagnosticsSink> diagnosticsSink, Functions functions,
    std::shared_ptr<RegisteredFolderFollowStore> library)
    : userDefaults_(std::move(userDefaults)),
      key_(std::move(key)),
      diagnosticsSink_(std::move(diagnosticsSink)),
      functions_(std::move(functions)),
      library_(std::move(library)) {}

SecurityScopedFolderAccessManager::~SecurityScopedFolderAccessManager() {
  std::lock_guard guard(lock_);
  for (const auto& [path, access] : activeAccessByPath_) {
    if (access.didStart) functions_.stopAccessingSecurityScopedResource(access.url);
  }
  activeAccessByPath_.clear();
}

std::uint64_t SecurityScopedFolderAccessManager::bookmarkResolutionCount() const {
  std::lock_guard guard(lock_);
  return bookmarkResolutionCount_;
}

std::vector<std::string> SecurityScopedFolderAccessManager::restoreAccess() {
  std::lock_guard guard(lock_);
  std::vector<std::string> urls;
  for (auto& evaluation : evaluateAll()) {
    if (evaluation.access.state == RegisteredFolderAccessState::available && evaluation.access.url) {
      urls.push_back(std::move(*evaluation.access.url));
    }
  }
  return urls;
}

std::vector<RegisteredFolderAccess> SecurityScopedFolderAccessManager::registeredFolderAccesses() {
  std::lock_guard guard(lock_);
  std::vector<RegisteredFolderAccess> accesses;
  for (auto& evaluation : evaluateAll()) accesses.push_back(std::move(evaluation.access));
  return accesses;
}

void SecurityScopedFolderAccessManager::registerFolders(const std::vector<std::string>& urls) {
  std::lock_guard guard(lock_);
  std::vector<std::string> canonicalURLs;
  canonicalURLs.reserve(urls.size());
  for (const auto& url : urls) {
    canonicalURLs.push_back(canonicalFolderPath(url));
    // A record that could not be written would vanish at the next launch: refuse it up front.
    if (!text::isValidUTF8(canonicalURLs.back())) throw FolderAccessManagerError::folderPathNotStorable();
  }
  std::vector<BookmarkRecord> loaded = loadRecords();
  settleFollows(loaded);
  std::map<std::string, BookmarkRecord> recordsByPath;
  for (auto& record : loaded) recordsByPath[record.path] = std::move(record);
  std::vector<FolderFollow> follows;
  for (const auto& url : canonicalURLs) {
    if (!activeAccessByPath_.contains(url) && functions_.startAccessingSecurityScopedResource(url)) {
      activeAccessByPath_[url] = ActiveAccess{url, true};
    }
    auto data = functions_.createBookmarkData(url, kWithSecurityScopeCreation);
    // Registering a folder again is the person's word that the folder at the path is it now: one
    // whose disk is away, whose place another disk (a copy of it) took, is taken as it is; the scan
    // tells which of its images are the same bytes at the same places.
    takeOverRecordsOfFolderAt(url, data, recordsByPath, follows);
    recordsByPath[url] = BookmarkRecord{url, std::move(data)};
  }
  std::vector<BookmarkRecord> records;
  records.reserve(recordsByPath.size());
  for (auto& [path, record] : recordsByPath) records.push_back(std::move(record));
  saveFollowing(records, follows);
}

void SecurityScopedFolderAccessManager::takeOverRecordsOfFolderAt(
    const std::string& url, const BookmarkData& data, std::map<std::string, BookmarkRecord>& recordsByPath,
    std::vector<FolderFollow>& follows) {
  for (auto it = recordsByPath.begin(); it != recordsByPath.end();) {
    if (it->first == url || !namesFolderAt(it->second, url)) {
      ++it;
      continue;
    }
    // The folder registered at another path is the one at `url` now (its disk mounted elsewhere,
    // the folder renamed or moved, or copied to another disk while it was away): one record, under
    // the new path, its images' records with it.
    const std::string former = text::standardizedPath(it->first);
    follows.push_back(FolderFollow{former, url, data});
    for (const auto& released : pathsToRelease(former)) {
      if (released != url) releaseAccess(released);
    }
    awayFolders_.erase(former);
    it = recordsByPath.erase(it);
  }
}

bool SecurityScopedFolderAccessManager::namesFolderAt(const BookmarkRecord& record, const std::string& url) {
  const std::optional<ResolvedBookmark> resolved = resolveOnce(record);
  if (!resolved) return false;
  // Found where it was registered (or elsewhere again), the folder at `url` is another one: a
  // clone of its disk shows a folder of the same identity beside it.
  if (resolved->found) return canonicalFolderPath(resolved->url) == url;
  const std::string registered = text::standardizedPath(record.path);
  // Away, and its files are at the same places in the folder at `url`, with the same bytes: the
  // folder copied to a new disk.
  const auto holdsItsFiles = [&] {
    const Likeness likeness = compareRecordedFiles(registered, url);
    return likeness.same > likeness.other;
  };
  if (!functions_.bookmarkNamesFolder) return holdsItsFiles();
  try {
    if (!functions_.bookmarkNamesFolder(record.bookmarkData, url)) return holdsItsFiles();
  } catch (const std::exception& error) {
    platform::logDebug("FolderAccess", std::string("Reading a folder bookmark failed: ") + error.what());
    return false;
  }
  return !holdsOtherFiles(record, registered, url);
}

SecurityScopedFolderAccessManager::Likeness SecurityScopedFolderAccessManager::compareRecordedFiles(
    const std::string& registered, const std::string& found) {
  Likeness likeness;
  if (!library_ || !functions_.fileAt) return likeness;
  for (const RecordedFile& recorded : library_->recordedFilesUnder(registered, kComparedFiles)) {
    if (!isWithin(recorded.path, registered) || recorded.path.size() == registered.size()) continue;
    const std::string place = found + recorded.path.substr(registered.size());
    const std::optional<std::pair<std::int64_t, double>> file = functions_.fileAt(place);
    if (!file) continue;
    // The bytes tell, where the library knows them: a disk of the same kind may hold files of the
    // same names, sizes and times. (A few files, once per mount of the disk.)
    if (file->first != recorded.fileSize) {
      ++likeness.other;
    } else if (recorded.contentSHA256 && functions_.contentAt) {
      const std::optional<std::string> content = functions_.contentAt(place);
      if (content && *content == *recorded.contentSHA256) {
        ++likeness.same;
      } else if (content) {
        ++likeness.other;
      }
    } else if (hasSizeAndTime(ImageFileInfo{recorded.path, recorded.fileSize, recorded.modificationTime},
                              file->first, file->second)) {
      ++likeness.same;
    } else {
      ++likeness.other;
    }
    if (likeness.same >= kEnoughSameFiles) break;
  }
  return likeness;
}

bool SecurityScopedFolderAccessManager::holdsOtherFiles(const BookmarkRecord& record,
                                                        const std::string& registered,
                                                        const std::string& found) {
  if (!library_ || !functions_.bookmarkKnowsFolderByPlaceAlone) return false;
  try {
    if (!functions_.bookmarkKnowsFolderByPlaceAlone(record.bookmarkData)) return false;
  } catch (const std::exception&) {
    return false;
  }
  const std::optional<std::uint64_t> mount =
      functions_.mountIDAt ? functions_.mountIDAt(found) : std::nullopt;
  const auto key = std::pair{registered, found};
  if (const auto known = otherFilesByMount_.find(key);
      mount && known != otherFilesByMount_.end() && known->second.first == *mount)
    return known->second.second;
  const Likeness likeness = compareRecordedFiles(registered, found);
  const bool other = likeness.other > likeness.same;
  if (mount) otherFilesByMount_[key] = {*mount, other};
  if (other) {
    platform::logInfo(
        "FolderAccess",
        "A disk of the same kind at a registered folder's place holds other files: it is not the "
        "folder");
  }
  return other;
}

std::optional<SecurityScopedFolderAccessManager::ResolvedBookmark>
SecurityScopedFolderAccessManager::resolveOnce(const BookmarkRecord& record) {
  ++bookmarkResolutionCount_;
  try {
    return functions_.resolveBookmark(record.bookmarkData, kWithSecurityScopeResolution);
  } catch (const std::exception& error) {
    platform::logDebug("FolderAccess", std::string("Resolving a folder bookmark failed: ") + error.what());
    return std::nullopt;
  }
}

std::vector<RecordRelocation> SecurityScopedFolderAccessManager::takeRecordRelocations() {
  std::lock_guard guard(lock_);
  return std::exchange(relocations_, {});
}

void SecurityScopedFolderAccessManager::unregisterFolder(const std::string& path) {
  std::lock_guard guard(lock_);
  auto records = loadRecords();
  settleFollows(records);
  const auto paths = pathsToRelease(canonicalFolderPath(path));
  std::erase_if(records, [&](const BookmarkRecord& record) {
    return std::find(paths.begin(), paths.end(), canonicalFolderPath(record.path)) != paths.end();
  });
  for (const auto& released : paths) releaseAccess(released);
  saveRecords(records);
}

void SecurityScopedFolderAccessManager::reauthorizeFolder(const std::string& selectedURL,
                                                          const std::string& path) {
  std::lock_guard guard(lock_);
  const std::string selected = canonicalFolderPath(selectedURL);
  const std::string expected = canonicalFolderPath(path);
  if (selected != expected) throw FolderAccessManagerError::reauthorizationPathMismatch(expected, selected);
  if (!text::isValidUTF8(selected)) throw FolderAccessManagerError::folderPathNotStorable();
  auto data = functions_.createBookmarkData(selected, kWithSecurityScopeCreation);
  const auto paths = pathsToRelease(expected);
  for (const auto& released : paths) releaseAccess(released);
  startAccessIfNeeded(selected);
  auto records = loadRecords();
  settleFollows(records);
  std::erase_if(records, [&](const BookmarkRecord& record) {
    return std::find(paths.begin(), paths.end(), canonicalFolderPath(record.path)) != paths.end();
  });
  records.push_back(BookmarkRecord{selected, std::move(data)});
  std::stable_sort(records.begin(), records.end(),
                   [](const BookmarkRecord& a, const BookmarkRecord& b) { return a.path < b.path; });
  saveRecords(records);
}

std::vector<SecurityScopedFolderAccessManager::Evaluation> SecurityScopedFolderAccessManager::evaluateAll() {
  auto records = loadRecords();
  settleFollows(records);
  std::vector<Evaluation> evaluations;
  evaluations.reserve(records.size());
  bool changed = false;
  for (const auto& record : records) {
    evaluations.push_back(evaluate(record));
    changed = changed || !(evaluations.back().record == record);
  }
  // A folder found at the path of another registered folder (its disk mounted where the other
  // record's path is, both registered) is one folder: the record that was there keeps the path,
  // and the one that came to it goes, its images' records following it there.
  std::map<std::string, std::size_t> byPath;
  for (std::size_t i = 0; i < evaluations.size(); ++i) {
    const auto [at, inserted] = byPath.try_emplace(evaluations[i].record.path, i);
    if (!inserted && records[i].path == evaluations[i].record.path) at->second = i;
  }
  std::vector<FolderFollow> follows;
  for (std::size_t i = 0; i < evaluations.size(); ++i) {
    const BookmarkRecord& now = evaluations[byPath.at(evaluations[i].record.path)].record;
    const std::string registered = text::standardizedPath(records[i].path);
    if (registered != now.path) follows.push_back(FolderFollow{registered, now.path, now.bookmarkData});
  }
  if (byPath.size() < evaluations.size()) {
    std::vector<Evaluation> kept;
    for (std::size_t i = 0; i < evaluations.size(); ++i) {
      if (byPath.at(evaluations[i].record.path) == i) kept.push_back(std::move(evaluations[i]));
    }
    evaluations = std::move(kept);
    changed = true;
  }
  if (changed) {
    std::vector<BookmarkRecord> refreshed;
    refreshed.reserve(evaluations.size());
    for (const auto& evaluation : evaluations) refreshed.push_back(evaluation.record);
    saveFollowing(refreshed, follows);
  }
  noteAwayFolders(evaluations);
  return evaluations;
}

void SecurityScopedFolderAccessManager::saveFollowing(const std::vector<BookmarkRecord>& records,
                                                      const std::vector<FolderFollow>& follows) {
  if (!library_ || follows.empty()) {
    saveRecords(records);
    return;
  }
  for (const FolderFollow& follow : follows) {
    std::vector<RecordRelocation> moved = library_->followFolder(follow);
    relocations_.insert(relocations_.end(), std::make_move_iterator(moved.begin()),
                        std::make_move_iterator(moved.end()));
    awayFolders_.erase(follow.from);
  }
  if (functions_.followStep) functions_.followStep("recordsMoved");
  saveRecords(records);
  // The notes are the list's way back to the records after a kill until the list is on disk.
  if (!userDefaults_.flush()) {
    followsToForget_ = true;
    return;
  }
  if (functions_.followStep) functions_.followStep("listSaved");
  for (const FolderFollow& follow : follows) library_->forgetFolderFollow(follow.from);
}

void SecurityScopedFolderAccessManager::settleFollows(std::vector<BookmarkRecord>& records) {
  if (!library_ || (followsSettled_ && !followsToForget_)) return;
  const std::vector<FolderFollow> unsaved = library_->unsavedFolderFollows();
  if (!followsSettled_) {
    followsSettled_ = true;
    // A kill after the records moved and before the list was written: the list follows them.
    bool changed = false;
    for (const FolderFollow& follow : unsaved) {
      changed = std::erase_if(records,
                              [&](const BookmarkRecord& record) {
                                return text::standardizedPath(record.path) == follow.from;
                              }) > 0 ||
                changed;
      const bool named = std::any_of(records.begin(), records.end(), [&](const BookmarkRecord& record) {
        return text::standardizedPath(record.path) == follow.to;
      });
      if (!named) {
        records.push_back(BookmarkRecord{follow.to, follow.bookmarkData});
        changed = true;
      }
      if (changed) {
        platform::logInfo(
            "FolderAccess",
            "A folder followed to its new place before the program ended is registered there now");
      }
    }
    if (changed) saveRecords(records);
  }
  if (unsaved.empty()) {
    followsToForget_ = false;
    return;
  }
  followsToForget_ = !userDefaults_.flush();
  if (followsToForget_) return;
  for (const FolderFollow& follow : unsaved) library_->forgetFolderFollow(follow.from);
}

void SecurityScopedFolderAccessManager::noteAwayFolders(const std::vector<Evaluation>& evaluations) {
  if (!library_) return;
  for (const Evaluation& evaluation : evaluations) {
    const std::string path = text::standardizedPath(evaluation.access.path);
    if (evaluation.access.state == RegisteredFolderAccessState::missing) {
      foundFolders_.erase(path);
      // Its images stay in the library with their marks, and are not listed while it is away.
      if (awayFolders_.insert(path).second) library_->markFolderAway(path);
    } else if (evaluation.access.state == RegisteredFolderAccessState::available) {
      awayFolders_.erase(path);
      // Back (at a launch too): its images are listed again before a scan has seen them.
      if (foundFolders_.insert(path).second) library_->markFolderFound(path);
    }
  }
}

SecurityScopedFolderAccessManager::Evaluation SecurityScopedFolderAccessManager::evaluate(
    const BookmarkRecord& record) {
  // The bookmark is resolved even while an access for the folder runs: the path may show another
  // disk or another folder since.
  std::optional<ResolvedBookmark> resolved;
  ++bookmarkResolutionCount_;
  try {
    resolved = functions_.resolveBookmark(record.bookmarkData, kWithSecurityScopeResolution);
  } catch (...) {
    report(FolderAccessDiagnosticOperation::bookmarkResolution, record.path, std::current_exception());
    ++bookmarkResolutionCount_;
    try {
      resolved = functions_.resolveBookmark(record.bookmarkData, kWithSecurityScopeResolution);
    } catch (...) {
      const auto error = std::current_exception();
      report(FolderAccessDiagnosticOperation::bookmarkResolution, record.path, error);
      return Evaluation{
          RegisteredFolderAccess{record.path, std::nullopt, RegisteredFolderAccessState::bookmarkInvalid,
                                 describe(error), ErrorNotice{ErrorNoticeKind::folderBookmarkInvalid, {}}},
          record};
    }
  }
  if (!resolved->found) {
    // Away: its disk is not mounted, or its path shows another disk's folder, another folder or a
    // link to elsewhere. Its record stays as it is, for when the folder is back.
    return Evaluation{
        RegisteredFolderAccess{record.path, std::nullopt, RegisteredFolderAccessState::missing,
                               kMissingMessage, ErrorNotice{ErrorNoticeKind::folderMissing, {}}},
        record};
  }
  // The path as registered, not where a link at it leads now: a folder found through a link at its
  // old place is found elsewhere, and the library's images under its old path must follow it.
  const std::string registered = text::standardizedPath(record.path);
  const std::string url = canonicalFolderPath(resolved->url);
  if (holdsOtherFiles(record, registered, url)) {
    return Evaluation{
        RegisteredFolderAccess{record.path, std::nullopt, RegisteredFolderAccessState::missing,
                               kMissingMessage, ErrorNotice{ErrorNoticeKind::folderMissing, {}}},
        record};
  }
  auto evaluation = buildAccess(record, url, resolved->isStale);
  trackMove(registered, url, evaluation.access.state);
  return evaluation;
}

SecurityScopedFolderAccessManager::Evaluation SecurityScopedFolderAccessManager::buildAccess(
    const BookmarkRecord& record, const std::string& url, bool isStale) {
  Evaluation evaluation{RegisteredFolderAccess{url, std::nullopt, RegisteredFolderAccessState::available,
                                               std::nullopt, std::nullopt},
                        record};
  if (text::standardizedPath(record.path) != url || isStale) {
    try {
      evaluation.record = BookmarkRecord{url, functions_.createBookmarkData(url, kWithSecurityScopeCreation)};
    } catch (...) {
      // The old bookmark still finds the folder the next time; a fresh one is only an improvement.
      // The folder is registered where it was found all the same: its images' records go there.
      if (text::standardizedPath(record.path) != url)
        evaluation.record = BookmarkRecord{url, record.bookmarkData};
      platform::logDebug("FolderAccess",
                         "Refreshing a folder bookmark failed: " + describe(std::current_exception()));
    }
  }
  auto& access = evaluation.access;
  const auto deny = [&](RegisteredFolderAccessState state, std::string message, ErrorNoticeKind notice,
                        std::string detail = {}) {
    access.state = state;
    access.lastError = std::move(message);
    access.lastErrorNotice = ErrorNotice{notice, {}, std::move(detail)};
  };
  if (!startAccessIfNeeded(url)) {
    deny(RegisteredFolderAccessState::accessDenied, kAccessDeniedMessage,
         ErrorNoticeKind::folderAccessDenied);
    return evaluation;
  }
  if (!functions_.isExistingDirectory(url)) {
    deny(RegisteredFolderAccessState::missing, kMissingMessage, ErrorNoticeKind::folderMissing);
    return evaluation;
  }
  try {
    if (functions_.readabilityProvider(url)) {
      access.url = url;
      return evaluation;
    }
  } catch (...) {
    report(FolderAccessDiagnosticOperation::readabilityCheck, record.path, std::current_exception());
  }
  try {
    if (functions_.readabilityProvider(url)) {
      access.url = url;
    } else {
      deny(RegisteredFolderAccessState::accessDenied, kUnreadableMessage, ErrorNoticeKind::folderUnreadable,
           platform::errorNumberName(EACCES));
    }
  } catch (...) {
    const auto error = std::current_exception();
    report(FolderAccessDiagnosticOperation::readabilityCheck, record.path, error);
    deny(RegisteredFolderAccessState::accessDenied, describe(error),
         errorNotice(error).kind == ErrorNoticeKind::permissionDenied ? ErrorNoticeKind::folderAccessDenied
                                                                      : ErrorNoticeKind::folderUnreadable,
         platform::errorNumberName(errorNumberOf(error)));
  }
  return evaluation;
}

void SecurityScopedFolderAccessManager::trackMove(const std::string& registeredPath,
                                                  const std::string& location,
                                                  RegisteredFolderAccessState state) {
  const bool available = state == RegisteredFolderAccessState::available;
  if (registeredPath != location) {
    std::set<std::string> sources;
    if (auto node = pendingMoveSourcePathsByDestinationPath_.extract(registeredPath))
      sources = std::move(node.mapped());
    sources.insert(registeredPath);
    sources.erase(location);
    if (available) {
      for (const auto& source : sources) releaseAccess(source);
    } else {
      pendingMoveSourcePathsByDestinationPath_[location].merge(sources);
    }
  }
  if (available) {
    if (auto node = pendingMoveSourcePathsByDestinationPath_.extract(location)) {
      for (const auto& source : node.mapped()) {
        if (source != location) releaseAccess(source);
      }
    }
  }
}

std::vector<SecurityScopedFolderAccessManager::BookmarkRecord>
SecurityScopedFolderAccessManager::loadRecords() {
  const auto data = userDefaults_.data(key_);
  if (!data) {
    isStoredDataUndecodable_ = false;
    return {};
  }
  try {
    auto records = decodeRecords(*data);
    isStoredDataUndecodable_ = false;
    return records;
  } catch (...) {
    if (isStoredDataUndecodable_) return {};
    isStoredDataUndecodable_ = true;
    keepUndecodableValue(*data);
    report(FolderAccessDiagnosticOperation::storedBookmarksDecoding, key_, std::current_exception());
    return {};
  }
}

void SecurityScopedFolderAccessManager::keepUndecodableValue(const BookmarkData& bytes) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string backupKey = key_ + ".undecodable";
    if (attempt > 0) backupKey += "." + std::to_string(attempt);
    const auto existing = userDefaults_.object(backupKey);
    if (existing) {
      const auto* kept = std::get_if<platform::SettingsValue::Data>(&existing->value);
      if (kept != nullptr && *kept == bytes) return;  // kept at an earlier launch
      continue;
    }
    userDefaults_.setData(backupKey, bytes);
    platform::logError("FolderAccess",
                       "The stored folder list could not be read; its bytes are kept under \"" + backupKey +
                           "\" and the folders must be registered again");
    return;
  }
}

void SecurityScopedFolderAccessManager::saveRecords(const std::vector<BookmarkRecord>& records) {
  std::string json;
  try {
    json = encodeRecords(records);
  } catch (const std::exception& error) {
    platform::logError("FolderAccess", std::string("The folder list could not be encoded: ") + error.what());
    return;
  }
  userDefaults_.setData(key_, BookmarkData(json.begin(), json.end()));
}

bool SecurityScopedFolderAccessManager::startAccessIfNeeded(const std::string& url) {
  if (activeAccessByPath_.contains(url)) return true;
  if (!functions_.startAccessingSecurityScopedResource(url)) return false;
  activeAccessByPath_[url] = ActiveAccess{url, true};
  return true;
}

void SecurityScopedFolderAccessManager::releaseAccess(const std::string& path) {
  auto node = activeAccessByPath_.extract(path);
  if (node && node.mapped().didStart) functions_.stopAccessingSecurityScopedResource(node.mapped().url);
}

std::vector<std::string> SecurityScopedFolderAccessManager::pathsToRelease(const std::string& canonicalPath) {
  std::vector<std::string> paths{canonicalPath};
  if (auto node = pendingMoveSourcePathsByDestinationPath_.extract(canonicalPath)) {
    for (const auto& source : node.mapped()) {
      if (source != canonicalPath) paths.push_back(source);
    }
  }
  return paths;
}

void SecurityScopedFolderAccessManager::report(FolderAccessDiagnosticOperation operation,
                                               const std::string& registeredPath,
                                               const std::exception_ptr& error) {
  if (!diagnosticsSink_) return;
  const auto details = folderAccessErrorDetails(error);
  diagnosticsSink_->record(FolderAccessDiagnostic{operation, registeredPath, details.domain, details.code,
                                                  details.hasPath, bookmarkResolutionCount_});
}

std::string SecurityScopedFolderAccessManager::encodeRecords(const std::vector<BookmarkRecord>& records) {
  Json array = Json::array();
  for (const auto& record : records) {
    Json object{{"path", record.path}, {"bookmarkData", platform::base64Encode(record.bookmarkData)}};
    if (record.mountPoint) object["mountPoint"] = *record.mountPoint;
    array.push_back(std::move(object));
  }
  const std::string compact = array.dump();  // throws on text that is not UTF-8
  // Slashes are escaped, as the list has always been written; "/" occurs only inside strings.
  std::string escaped;
  escaped.reserve(compact.size() + compact.size() / 8);
  for (const char c : compact) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::vector<SecurityScopedFolderAccessManager::BookmarkRecord>
SecurityScopedFolderAccessManager::decodeRecords(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!platform::jsonNestingWithin(text, kMaxNesting)) {
    throw StoredBookmarksError(DecodingKind::dataCorrupted, "The stored folder list nests too deeply");
  }
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded())
    throw StoredBookmarksError(DecodingKind::dataCorrupted, "The data is not valid JSON");
  if (!json.is_array())
    throw StoredBookmarksError(DecodingKind::typeMismatch, "Expected an array of folders");
  std::vector<BookmarkRecord> records;
  records.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_object())
      throw StoredBookmarksError(DecodingKind::typeMismatch, "Expected a folder object");
    auto path = member(element, "path").get<std::string>();
    auto data = platform::base64Decode(member(element, "bookmarkData").get_ref<const std::string&>());
    if (!data) throw StoredBookmarksError(DecodingKind::dataCorrupted, "Bookmark data is not valid Base64");
    // Optional: lists written before it was kept, and folders whose mount could not be told, have
    // none. One that cannot be read is not known either; the folder's next evaluation records it.
    std::optional<std::string> mountPoint;
    if (const auto found = element.find("mountPoint"); found != element.end() && found->is_string())
      mountPoint = found->get<std::string>();
    records.push_back(BookmarkRecord{std::move(path), std::move(*data), std::move(mountPoint)});
  }
  return records;
}

}  // namespace lorvex
