// The one owner of the registered folders' bookmarks and of the running folder accesses.
//
// It keeps one bookmark per registered folder in the settings value "securityScopedFolderBookmarks"
// (a JSON array of {"path", "bookmarkData" (Base64)} objects, stored as data), resolves the
// bookmarks on every evaluation, follows folders that were renamed (the record is rewritten under
// the new path, and the access of the old location is released only once the new one is
// available), and reports each folder's state. Linux has no sandbox, so starting and stopping an
// access only keeps the books; the functions doing it stay injectable, as are bookmark creation
// and resolution, the readability check and the mount lookup, so tests can drive every path.
//
// A folder is away, and `missing`, when its bookmark finds it nowhere: its disk is not mounted, or
// its path shows another disk's folder, another folder, or a link to elsewhere. Its record stays as
// it is for when the folder is back, and the library's records of its images are away meanwhile. A
// folder whose bookmark knows it by its place alone (a disk without a lasting id whose files are
// numbered at mount) is not taken at that place when the files at the places the library recorded
// hold other bytes (compared once per mount of the disk there).
//
// A folder found elsewhere is followed in one step, with the library (RegisteredFolderFollowStore):
// the records of its images move to the new place together with a note of the folder's new record
// in one transaction, then the folder list is saved and written to disk, then the note is
// forgotten; the first call of a launch brings the list in line with any note a kill left, so a
// kill at any point leaves the list naming the place the records are at. Also followed: a folder
// found where another registered folder's record is (both naming one folder: one record, the one
// already there, stays), and the one a registration takes over: a folder registered at another
// path that the bookmark names, or, while that folder is away, one that holds its files (the same
// bytes at the same places in it: a disk copied to a new one). Registering the path of a folder
// that is away takes the folder now at the path as it. The "mountPoint" member of records written
// before bookmarks named the file system is read and kept until the record is made again; nothing
// rests on it any more.
//
// A stored list that cannot be decoded reads as empty, is reported once to the diagnostics sink,
// and its bytes are kept under "<key>.undecodable" (".1", ".2", … when taken) before anything is
// saved over it, so registrations made afterwards are saved and nothing is lost.
//
// Thread safety: every member may be called from any thread; one recursive lock is held for the
// whole of each call, and the injected functions and the sink are called with it held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "database/library_store_protocols.h"
#include "platform/settings.h"
#include "services/folders/folder_access_diagnostics.h"
#include "services/folders/folder_access_managing.h"

namespace lorvex {

// A plain folder access manager: Linux has no sandbox, so the "security scope" grants nothing.
class SecurityScopedFolderAccessManager final : public FolderAccessManaging {
 public:
  static constexpr std::string_view kBookmarksKey = "securityScopedFolderBookmarks";
  static constexpr std::uint64_t kWithSecurityScopeCreation = 2048;
  static constexpr std::uint64_t kWithSecurityScopeResolution = 1024;

  using BookmarkData = std::vector<std::uint8_t>;
  struct ResolvedBookmark {
    std::string url;
    bool isStale = false;
    // False when the folder is nowhere to be reached now (`url` is then the recorded path), and
    // then whether its file system is mounted at all (the folder gone from it, or at its path
    // another folder) or not (the disk away; a record of before, whose file system is not known).
    bool found = true;
    bool fileSystemPresent = true;
  };

  // The system calls the manager makes; each may be called from any thread and may throw.
  struct Functions {
    std::function<BookmarkData(const std::string& url, std::uint64_t options)> createBookmarkData;
    std::function<ResolvedBookmark(std::span<const std::uint8_t> data, std::uint64_t options)>
        resolveBookmark;
    std::function<bool(const std::string& url)> readabilityProvider;
    std::function<bool(const std::string& url)> startAccessingSecurityScopedResource;
    std::function<void(const std::string& url)> stopAccessingSecurityScopedResource;
    std::function<bool(const std::string& path)> isExistingDirectory;
    // Whether the folder at `url` is the one the bookmark names, wherever the bookmark would look
    // for it (a folder moved to another parent, chosen again by the person).
    std::function<bool(std::span<const std::uint8_t> data, const std::string& url)> bookmarkNamesFolder;
    // Whether the bookmark knows its folder by its place alone (platform/bookmark_codec.h).
    std::function<bool(std::span<const std::uint8_t> data)> bookmarkKnowsFolderByPlaceAlone;
    // The kernel's number of the mount that holds `path` now (a new one at every mount); nothing
    // when it cannot be told.
    std::function<std::optional<std::uint64_t>(const std::string& path)> mountIDAt;
    // The regular file at `path` (its size and modification time), and its content's SHA-256;
    // nothing when there is none or it cannot be read.
    std::function<std::optional<std::pair<std::int64_t, double>>(const std::string& path)> fileAt;
    std::function<std::optional<std::string>(const std::string& path)> contentAt;
    // Called after each step of a folder's follow that leaves something for the next launch to
    // finish ("recordsMoved": the library's transaction committed; "listSaved": the folder list is
    // on disk). Nothing in the live program: tests end the program there.
    std::function<void(std::string_view step)> followStep;

    // The live functions: the bookmark codec, access(2) for reading and listing, no-op accesses.
    static Functions live();
  };

  struct BookmarkRecord {
    std::string path;
    BookmarkData bookmarkData;
    // Where the file system the folder was seen on was mounted, in records of before; kept, unused.
    std::optional<std::string> mountPoint = std::nullopt;
    friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
  };

  // `library`: the library whose records follow the folders; none, and folders are followed by
  // their records alone (tests of the folder list).
  SecurityScopedFolderAccessManager(platform::Settings userDefaults, std::string key,
                                    std::shared_ptr<FolderAccessDiagnosticsSink> diagnosticsSink,
                                    Functions functions = Functions::live(),
                                    std::shared_ptr<RegisteredFolderFollowStore> library = nullptr);
  // Stops every running access.
  ~SecurityScopedFolderAccessManager() override;
  SecurityScopedFolderAccessManager(const SecurityScopedFolderAccessManager&) = delete;
  SecurityScopedFolderAccessManager& operator=(const SecurityScopedFolderAccessManager&) = delete;

  std::vector<std::string> restoreAccess() override;
  std::vector<RegisteredFolderAccess> registeredFolderAccesses() override;
  void registerFolders(const std::vector<std::string>& urls) override;
  void unregisterFolder(const std::string& path) override;
  void reauthorizeFolder(const std::string& selectedURL, const std::string& path) override;
  std::vector<RecordRelocation> takeRecordRelocations() override;

  // Number of bookmark resolution attempts since construction.
  std::uint64_t bookmarkResolutionCount() const;

  // The stored list's JSON text and its reading; exposed for tests of the stored format.
  static std::string encodeRecords(const std::vector<BookmarkRecord>& records);
  // Throws StoredBookmarksError.
  static std::vector<BookmarkRecord> decodeRecords(std::span<const std::uint8_t> json);

 private:
  struct ActiveAccess {
    std::string url;
    bool didStart = false;
  };
  struct Evaluation {
    RegisteredFolderAccess access;
    BookmarkRecord record;
  };

  // The files the library recorded under a registered folder, at the same places in a folder found
  // elsewhere (or at its path): how many hold the recorded bytes and how many other bytes.
  struct Likeness {
    int same = 0;
    int other = 0;
  };

  std::vector<Evaluation> evaluateAll();
  Evaluation evaluate(const BookmarkRecord& record);
  Evaluation buildAccess(const BookmarkRecord& record, const std::string& url, bool isStale);
  void trackMove(const std::string& registeredPath, const std::string& location,
                 RegisteredFolderAccessState state);
  std::vector<BookmarkRecord> loadRecords();
  void saveRecords(const std::vector<BookmarkRecord>& records);
  void keepUndecodableValue(const BookmarkData& bytes);
  // Moves the library's records of each followed folder, saves `records` (which name the folders
  // at their new places) and writes them to disk, then forgets the follows.
  void saveFollowing(const std::vector<BookmarkRecord>& records, const std::vector<FolderFollow>& follows);
  // Brings `records` in line with the follows a kill left unsaved (once per launch), and forgets
  // the follows once the list is on disk.
  void settleFollows(std::vector<BookmarkRecord>& records);
  // The library's records of these folders are away, or no longer (each told once).
  void noteAwayFolders(const std::vector<Evaluation>& evaluations);
  // Drops the records of `recordsByPath` at other paths whose folder is the one at `url` now, and
  // releases their accesses; adds the follow of each to `follows` (`data`: the new record's).
  void takeOverRecordsOfFolderAt(const std::string& url, const BookmarkData& data,
                                 std::map<std::string, BookmarkRecord>& recordsByPath,
                                 std::vector<FolderFollow>& follows);
  // Whether `record` names the folder at `url` now: its bookmark resolves there, or finds its
  // folder nowhere and the folder at `url` is the one it names (by its place alone only where the
  // library's files there agree), or, while the folder is away, holds its files.
  bool namesFolderAt(const BookmarkRecord& record, const std::string& url);
  // What the library recorded under `registered`, compared with the folder at `found`.
  Likeness compareRecordedFiles(const std::string& registered, const std::string& found);
  // Whether the folder at `found`, known by its place alone, shows other files than the library
  // recorded under `registered`: another disk of the same kind at the place. Asked once per mount.
  bool holdsOtherFiles(const BookmarkRecord& record, const std::string& registered, const std::string& found);
  // One resolution, counted; nothing when it throws (logged).
  std::optional<ResolvedBookmark> resolveOnce(const BookmarkRecord& record);
  bool startAccessIfNeeded(const std::string& url);
  void releaseAccess(const std::string& path);
  std::vector<std::string> pathsToRelease(const std::string& canonicalPath);
  void report(FolderAccessDiagnosticOperation operation, const std::string& registeredPath,
              const std::exception_ptr& error);

  platform::Settings userDefaults_;
  const std::string key_;
  const std::shared_ptr<FolderAccessDiagnosticsSink> diagnosticsSink_;
  const Functions functions_;
  const std::shared_ptr<RegisteredFolderFollowStore> library_;

  mutable std::recursive_mutex lock_;  // guards everything below
  std::map<std::string, ActiveAccess> activeAccessByPath_;
  std::map<std::string, std::set<std::string>> pendingMoveSourcePathsByDestinationPath_;
  // The follows a launch may have left unsaved are settled once; follows whose list could not be
  // written to disk are forgotten at a later call that writes it.
  bool followsSettled_ = false;
  bool followsToForget_ = false;
  // Folders whose records the library was told are away, until they are found again; and those
  // it was told are found, until they are away.
  std::set<std::string> awayFolders_;
  std::set<std::string> foundFolders_;
  // The records that moved with their folders, not yet taken.
  std::vector<RecordRelocation> relocations_;
  // holdsOtherFiles's answers, by registered and found path, with the mount they were given for.
  std::map<std::pair<std::string, std::string>, std::pair<std::uint64_t, bool>> otherFilesByMount_;
  std::uint64_t bookmarkResolutionCount_ = 0;
  bool isStoredDataUndecodable_ = false;
};

}  // namespace lorvex
