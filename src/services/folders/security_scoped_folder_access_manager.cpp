#include "services/folders/security_scoped_folder_access_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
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
// Files of the library a folder at its own place is compared with, where its bookmark does not
// prove it: those with marks first. (A launch reads these few, once per mount.)
constexpr std::size_t kComparedFiles = 24;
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

bool overlaps(const std::string& one, const std::string& other) {
  return isWithin(one, other) || isWithin(other, one);
}

using FileFacts = SecurityScopedFolderAccessManager::Functions::FileFacts;

// Whether the file at `place` holds the bytes of `recorded`: by their content where the library
// knows it (nothing when the file cannot be read), else by size and time.
template <typename ContentOf>
std::optional<bool> holdsBytesOf(const RecordedFile& recorded, const std::string& place,
                                 const FileFacts& file, const ContentOf& contentOf) {
  if (file.first != recorded.fileSize) return false;
  if (!recorded.contentSHA256)
    return hasSizeAndTime(ImageFileInfo{recorded.path, recorded.fileSize, recorded.modificationTime},
                          file.first, file.second);
  const std::optional<std::string> content = contentOf(place);
  if (!content) return std::nullopt;
  return *content == *recorded.contentSHA256;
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
  functions.bookmarkProvesFolder = [](std::span<const std::uint8_t> data) {
    return platform::bookmarkProvesFolder(data);
  };
  functions.bookmarkFileSystemID = [](std::span<const std::uint8_t> data) {
    return platform::bookmarkFileSystemID(data);
  };
  functions.mountIDAt = [](const std::string& path) -> std::optional<std::uint64_t> {
    const std::optional<platform::Mount> mount = platform::currentMountHolding(path);
    if (!mount) return std::nullopt;
    return mount->mountID;
  };
  functions.fileAt = [](const std::string& path) -> std::optional<FileFacts> {
    const std::optional<platform::FileAttributes> attributes = platform::readFileAttributes(path);
    if (!attributes || attributes->kind != platform::FileKind::regularFile) return std::nullopt;
    return FileFacts{attributes->size, attributes->modificationTime};
  };
  functions.filesUnder = [](const std::string& folder) {
    std::vector<std::pair<std::string, FileFacts>> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
      if (!entry->is_regular_file(error) || error) {
        error.clear();
        continue;
      }
      std::string path = entry->path().string();
      if (const std::optional<platform::FileAttributes> attributes = platform::readFileAttributes(path))
        files.emplace_back(std::move(path), FileFacts{attributes->size, attributes->modificationTime});
    }
    return files;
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
  for (auto& evaluation : evaluateAll(false).evaluations) {
    if (evaluation.access.state == RegisteredFolderAccessState::available && evaluation.access.url) {
      urls.push_back(std::move(*evaluation.access.url));
    }
  }
  return urls;
}

std::vector<RegisteredFolderAccess> SecurityScopedFolderAccessManager::registeredFolderAccesses() {
  std::lock_guard guard(lock_);
  std::vector<RegisteredFolderAccess> accesses;
  for (auto& evaluation : evaluateAll(false).evaluations) accesses.push_back(std::move(evaluation.access));
  return accesses;
}

std::vector<RecordRelocation> SecurityScopedFolderAccessManager::followFolders() {
  std::lock_guard guard(lock_);
  return evaluateAll(true).moved;
}

std::vector<RecordRelocation> SecurityScopedFolderAccessManager::registerFolders(
    const std::vector<std::string>& urls) {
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
    if (takeOverRecordsOfFolderAt(url, data, recordsByPath, follows)) {
      recordsByPath[url] = BookmarkRecord{url, std::move(data)};
    } else {
      platform::logInfo("FolderAccess",
                        "A folder registered at the path of a folder that is away is not proven to be it: "
                        "the registered folder keeps its record");
    }
  }
  std::vector<BookmarkRecord> records;
  records.reserve(recordsByPath.size());
  for (auto& [path, record] : recordsByPath) records.push_back(std::move(record));
  return saveFollowing(records, follows);
}

bool SecurityScopedFolderAccessManager::takeOverRecordsOfFolderAt(
    const std::string& url, const BookmarkData& data, std::map<std::string, BookmarkRecord>& recordsByPath,
    std::vector<FolderFollow>& follows) {
  bool registers = true;
  std::vector<std::string> paths;
  for (const auto& [path, record] : recordsByPath) paths.push_back(path);
  for (const std::string& path : paths) {
    const auto it = recordsByPath.find(path);
    if (it == recordsByPath.end()) continue;
    const BookmarkRecord record = it->second;
    const std::string former = text::standardizedPath(record.path);
    // A bookmark that cannot be read is made again by registering its path.
    const std::optional<ResolvedBookmark> resolved = resolveOnce(record);
    if (!resolved) continue;
    std::optional<std::string> there;
    std::vector<std::string> otherBytes;
    if (resolved->found) {
      const std::string found = canonicalFolderPath(resolved->url);
      if (std::optional<std::vector<std::string>> verdict = bytesAt(record, former, found, true)) {
        there = found;
        otherBytes = std::move(*verdict);
      }
    }
    std::optional<BookmarkRecord> followed;
    if (there) {
      // Found where it is registered, or elsewhere but not at `url`: another folder than the one
      // chosen (a clone of its disk shows a folder of the same identity beside it).
      if (*there == former || (*there != url && former != url)) continue;
      if (*there == url) {
        // Registered at another path, and the folder chosen is it (its disk mounted elsewhere, the
        // folder renamed): one record, under the new path, its images' records with it.
        followed = BookmarkRecord{url, data};
      } else {
        // Registered at `url`, whose folder is elsewhere now: it follows its folder there, and the
        // folder chosen is another one.
        if (const auto at = recordsByPath.find(*there); at != recordsByPath.end()) {
          followed = at->second;
        } else {
          followed = BookmarkRecord{*there, record.bookmarkData};
          try {
            followed->bookmarkData = functions_.createBookmarkData(*there, kWithSecurityScopeCreation);
          } catch (const std::exception& error) {
            platform::logDebug("FolderAccess",
                               std::string("Refreshing a folder bookmark failed: ") + error.what());
          }
        }
      }
    } else {
      // Away (or another disk at its place): the folder chosen is it only on proof.
      if (!provenAt(record, url)) {
        if (former == url) registers = false;
        continue;
      }
      // Its own path again: the record is made again there, its images' records where they are.
      if (former == url) continue;
      followed = BookmarkRecord{url, data};
    }
    follows.push_back(followOf(record, former, *followed, std::move(otherBytes)));
    for (const auto& released : pathsToRelease(former)) {
      if (released != followed->path) releaseAccess(released);
    }
    awayFolders_.erase(former);
    recordsByPath.erase(it);
    recordsByPath.try_emplace(followed->path, *followed);
  }
  return registers;
}

FolderFollow SecurityScopedFolderAccessManager::followOf(const BookmarkRecord& former,
                                                         const std::string& from, const BookmarkRecord& now,
                                                         std::vector<std::string> otherBytes) const {
  const auto fileSystemOf = [&](const BookmarkData& data) -> std::optional<std::uint64_t> {
    if (!functions_.bookmarkFileSystemID) return std::nullopt;
    try {
      return functions_.bookmarkFileSystemID(data);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  return FolderFollow{from,
                      text::standardizedPath(now.path),
                      now.bookmarkData,
                      true,
                      std::move(otherBytes),
                      fileSystemOf(former.bookmarkData),
                      fileSystemOf(now.bookmarkData)};
}

bool SecurityScopedFolderAccessManager::provenAt(const BookmarkRecord& record, const std::string& url) {
  bool named = false;
  if (functions_.bookmarkNamesFolder) {
    try {
      named = functions_.bookmarkNamesFolder(record.bookmarkData, url);
    } catch (const std::exception& error) {
      platform::logDebug("FolderAccess", std::string("Reading a folder bookmark failed: ") + error.what());
    }
  }
  // A folder moved to another parent, or its disk mounted elsewhere: its own identity tells.
  if (named && provesFolder(record)) return true;
  // A copy of it (another disk, the person's word), or a disk that keeps no identities: its files.
  return holdsEveryRecordedFile(text::standardizedPath(record.path), url);
}

bool SecurityScopedFolderAccessManager::holdsEveryRecordedFile(const std::string& registered,
                                                               const std::string& found) {
  if (!library_ || !functions_.fileAt || !functions_.filesUnder) return false;
  const std::vector<RecordedFile> recorded =
      library_->recordedFilesUnder(registered, RegisteredFolderFollowStore::kEveryRecordedFile);
  // An empty folder of the library's proves nothing.
  if (recorded.empty()) return false;
  // Sizes first: no byte is read unless the folder holds a file of each recorded size.
  const std::vector<std::pair<std::string, FileFacts>> files = functions_.filesUnder(found);
  std::map<std::int64_t, std::vector<const std::pair<std::string, FileFacts>*>> bySize;
  for (const auto& file : files) bySize[file.second.first].push_back(&file);
  std::map<std::int64_t, std::size_t> needed;
  for (const RecordedFile& file : recorded) ++needed[file.fileSize];
  for (const auto& [size, count] : needed) {
    const auto there = bySize.find(size);
    if (there == bySize.end() || there->second.size() < count) return false;
  }
  std::map<std::string, std::optional<std::string>> contents;
  const auto contentOf = [&](const std::string& path) -> std::optional<std::string> {
    const auto [at, inserted] = contents.try_emplace(path);
    if (inserted && functions_.contentAt) at->second = functions_.contentAt(path);
    return at->second;
  };
  std::set<std::string> taken;
  std::vector<const RecordedFile*> elsewhere;
  for (const RecordedFile& file : recorded) {
    if (!isWithin(file.path, registered) || file.path.size() == registered.size()) continue;
    const std::string place = found + file.path.substr(registered.size());
    const std::optional<FileFacts> facts = functions_.fileAt(place);
    if (facts && holdsBytesOf(file, place, *facts, contentOf) == true) {
      taken.insert(place);
    } else {
      elsewhere.push_back(&file);
    }
  }
  // Renamed inside it; but a folder holding none of them at its place is another folder that holds
  // copies of them (the folder above the copy, say).
  if (taken.empty()) return false;
  for (const RecordedFile* file : elsewhere) {
    const auto& candidates = bySize[file->fileSize];
    const auto renamed = std::find_if(candidates.begin(), candidates.end(), [&](const auto* candidate) {
      return !taken.contains(candidate->first) &&
             holdsBytesOf(*file, candidate->first, candidate->second, contentOf) == true;
    });
    if (renamed == candidates.end()) return false;
    taken.insert((*renamed)->first);
  }
  return true;
}

SecurityScopedFolderAccessManager::Likeness SecurityScopedFolderAccessManager::compareRecordedFiles(
    const std::string& registered, const std::string& found, std::size_t limit) {
  Likeness likeness;
  if (!library_ || !functions_.fileAt) return likeness;
  const auto contentOf = [&](const std::string& path) -> std::optional<std::string> {
    return functions_.contentAt ? functions_.contentAt(path) : std::nullopt;
  };
  for (const RecordedFile& recorded : library_->recordedFilesUnder(registered, limit)) {
    if (!isWithin(recorded.path, registered) || recorded.path.size() == registered.size()) continue;
    const std::string place = found + recorded.path.substr(registered.size());
    const std::optional<FileFacts> file = functions_.fileAt(place);
    if (!file) continue;
    // The bytes tell, where the library knows them: a disk of the same kind may hold files of the
    // same names, sizes and times.
    const std::optional<bool> same = holdsBytesOf(recorded, place, *file, contentOf);
    if (!same) continue;
    if (*same) {
      ++likeness.same;
    } else {
      likeness.other.push_back(recorded.path);
    }
  }
  return likeness;
}

bool SecurityScopedFolderAccessManager::provesFolder(const BookmarkRecord& record) {
  if (!functions_.bookmarkProvesFolder) return true;
  try {
    return functions_.bookmarkProvesFolder(record.bookmarkData);
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::vector<std::string>> SecurityScopedFolderAccessManager::bytesAt(
    const BookmarkRecord& record, const std::string& registered, const std::string& found, bool tell) {
  if (!library_ || provesFolder(record)) return std::vector<std::string>{};
  const std::optional<std::uint64_t> mount =
      functions_.mountIDAt ? functions_.mountIDAt(found) : std::nullopt;
  const auto key = std::pair{registered, found};
  const bool inPlace = registered == found;
  if (const auto known = bytesByMount_.find(key);
      mount && known != bytesByMount_.end() && known->second.mount == *mount) {
    // A read gave the answer: the first command of the mount tells it.
    BytesVerdict& verdict = known->second;
    if (tell && !verdict.told && inPlace && verdict.otherBytes && !verdict.otherBytes->empty())
      library_->recordsHoldOtherBytes(*verdict.otherBytes);
    verdict.told = verdict.told || tell;
    return verdict.otherBytes;
  }
  // At its own place the records stay where they are: a few files tell whether this is the disk.
  // At a new place every record goes to the file there, which must hold its bytes.
  Likeness likeness = compareRecordedFiles(
      registered, found, inPlace ? kComparedFiles : RegisteredFolderFollowStore::kEveryRecordedFile);
  std::optional<std::vector<std::string>> verdict;
  if (likeness.same == 0 && !likeness.other.empty()) {
    platform::logInfo(
        "FolderAccess",
        "A disk of the same kind where a registered folder is looked for holds other files: it is "
        "not the folder");
  } else {
    verdict = std::move(likeness.other);
    if (tell && inPlace && !verdict->empty()) library_->recordsHoldOtherBytes(*verdict);
  }
  if (mount) bytesByMount_[key] = BytesVerdict{*mount, verdict, tell};
  return verdict;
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

SecurityScopedFolderAccessManager::Evaluated SecurityScopedFolderAccessManager::evaluateAll(bool follow) {
  auto records = loadRecords();
  if (follow) settleFollows(records);
  Evaluated evaluated;
  std::vector<Evaluation>& evaluations = evaluated.evaluations;
  evaluations.reserve(records.size());
  bool changed = false;
  for (const auto& record : records) {
    evaluations.push_back(evaluate(record, follow));
    changed = changed || !(evaluations.back().record == record);
  }
  if (!follow) return evaluated;
  const std::vector<FolderFollow> follows = placeFolders(records, evaluations);
  if (changed || !follows.empty()) {
    std::vector<BookmarkRecord> refreshed;
    refreshed.reserve(evaluations.size());
    for (const auto& evaluation : evaluations) refreshed.push_back(evaluation.record);
    evaluated.moved = saveFollowing(refreshed, follows);
  }
  noteAwayFolders(evaluations);
  return evaluated;
}

std::vector<FolderFollow> SecurityScopedFolderAccessManager::placeFolders(
    const std::vector<BookmarkRecord>& records, std::vector<Evaluation>& evaluations) {
  const std::size_t count = evaluations.size();
  std::vector<std::string> from(count);
  for (std::size_t i = 0; i < count; ++i) from[i] = text::standardizedPath(records[i].path);
  const auto at = [&](std::size_t i) -> const std::string& { return evaluations[i].record.path; };
  // Each place a folder is found at keeps one record: the one registered there, else the first.
  std::map<std::string, std::size_t> holders;
  for (std::size_t i = 0; i < count; ++i) {
    if (!evaluations[i].found) continue;
    const auto [holder, inserted] = holders.try_emplace(at(i), i);
    if (!inserted && from[i] == at(i)) holder->second = i;
  }
  std::vector<FolderFollow> follows;
  std::vector<FolderFollow> merges;
  std::vector<std::size_t> moving;
  std::vector<bool> kept(count, true);
  for (std::size_t i = 0; i < count; ++i) {
    if (!evaluations[i].found) {
      // Another registered folder is found where this one, away, was registered (two disks of one
      // name, a disk mounted over it): its records make way, away still, and it keeps its row.
      const bool inTheWay = std::any_of(holders.begin(), holders.end(), [&](const auto& holder) {
        return from[holder.second] != holder.first && isWithin(from[i], holder.first);
      });
      if (!inTheWay) continue;
      const std::string place = awayPlaceFor(from[i]);
      follows.push_back(FolderFollow{from[i], place, records[i].bookmarkData, false});
      evaluations[i].record.path = place;
      evaluations[i].access.path = place;
      continue;
    }
    const std::size_t holder = holders.at(at(i));
    if (holder != i) {
      // Both records find one folder there: it was registered twice. One record stays, and the
      // other's images' records follow it.
      kept[i] = false;
      merges.push_back(followOf(records[i], from[i], evaluations[holder].record, evaluations[i].otherBytes));
    } else if (from[i] != at(i)) {
      moving.push_back(i);
    }
  }
  // A folder whose new place another one that moves too still holds (two disks that swapped
  // places) waits for it to leave; of folders taking each other's places, one steps aside first.
  while (!moving.empty()) {
    const auto ready = std::find_if(moving.begin(), moving.end(), [&](std::size_t k) {
      return std::none_of(moving.begin(), moving.end(),
                          [&](std::size_t other) { return other != k && overlaps(from[other], at(k)); });
    });
    if (ready == moving.end()) {
      const std::size_t k = moving.front();
      const std::string aside = awayPlaceFor(from[k]);
      follows.push_back(FolderFollow{from[k], aside, records[k].bookmarkData, false});
      for (std::string& path : evaluations[k].otherBytes) path = aside + path.substr(from[k].size());
      from[k] = aside;
      continue;
    }
    const std::size_t k = *ready;
    follows.push_back(followOf(records[k], from[k], evaluations[k].record, evaluations[k].otherBytes));
    moving.erase(ready);
  }
  follows.insert(follows.end(), std::make_move_iterator(merges.begin()),
                 std::make_move_iterator(merges.end()));
  for (std::size_t i = count; i-- > 0;) {
    if (!kept[i]) evaluations.erase(evaluations.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return follows;
}

std::string SecurityScopedFolderAccessManager::awayPlaceFor(const std::string& path) {
  // A number no place has had: a folder that made way earlier and was removed since may have left
  // records under its place.
  std::random_device device;
  const std::uint64_t number = (std::uint64_t{device()} << 32) ^ device();
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(number));
  return std::string(kAwayPlaces) + "/" + name + path;
}

std::vector<RecordRelocation> SecurityScopedFolderAccessManager::saveFollowing(
    const std::vector<BookmarkRecord>& records, const std::vector<FolderFollow>& follows) {
  if (!library_ || follows.empty()) {
    saveRecords(records);
    return {};
  }
  std::vector<RecordRelocation> relocations;
  for (const FolderFollow& follow : follows) {
    std::vector<RecordRelocation> moved = library_->followFolder(follow);
    relocations.insert(relocations.end(), std::make_move_iterator(moved.begin()),
                       std::make_move_iterator(moved.end()));
    awayFolders_.erase(follow.from);
  }
  if (functions_.followStep) functions_.followStep("recordsMoved");
  saveRecords(records);
  // The notes are the list's way back to the records after a kill until the list is on disk.
  if (!userDefaults_.flush()) {
    followsToForget_ = true;
    return relocations;
  }
  if (functions_.followStep) functions_.followStep("listSaved");
  for (const FolderFollow& follow : follows) library_->forgetFolderFollow(follow.from);
  return relocations;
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
    const BookmarkRecord& record, bool follow) {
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
  // Found elsewhere, and only a follow takes its records there: until then a read finds it where
  // it is registered no more (without reading a file there), and the old place keeps its access.
  std::optional<std::vector<std::string>> otherBytes;
  if (follow || registered == url) otherBytes = bytesAt(record, registered, url, follow);
  if (!otherBytes) {
    return Evaluation{
        RegisteredFolderAccess{record.path, std::nullopt, RegisteredFolderAccessState::missing,
                               kMissingMessage, ErrorNotice{ErrorNoticeKind::folderMissing, {}}},
        record};
  }
  auto evaluation = buildAccess(record, url, resolved->isStale);
  evaluation.found = true;
  if (registered != url) evaluation.otherBytes = std::move(*otherBytes);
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
