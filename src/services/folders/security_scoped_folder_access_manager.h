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
// it is for when the folder is back, and the library's records of its images are away meanwhile.
//
// A folder is taken for a registered one only on proof. A bookmark that finds it proves it by
// itself where its disk has a lasting id of its own, held by no other disk mounted now, and the
// folder is known there by its own identity: then no file is read. Where it does not (FAT or exFAT,
// whose files are numbered at mount, a disk without a lasting id, a clone of the disk plugged
// beside it), the bytes of the recorded files tell: a folder where none of the files the library
// recorded holds its bytes, and some hold others, is another disk (compared once per mount: at the
// folder's own place a few files, those with marks first; at a new place every one), and a record
// whose place holds other bytes stands for its bytes, gone, for the next scan to give the file
// there a record of its own and set the marks aside for their bytes.
//
// A folder found elsewhere is followed only by the command followFolders (and by registering the
// folder where it is now); the reads look and change nothing on disk nor in the library. A follow is
// one step, with the library (RegisteredFolderFollowStore):
// the records of its images move to the new place together with a note of the folder's new record
// in one transaction, then the folder list is saved and written to disk, then the note is
// forgotten; the first call of a launch brings the list in line with any note a kill left, so a
// kill at any point leaves the list naming the place the records are at. Two records merge only
// when both find one folder. A registered folder that is away where another registered folder is
// found now (two disks of one name, a disk mounted over a registered folder) keeps its row: its
// records make way, away still, under a place that is no folder on disk (kAwayPlaces), and come
// back with it wherever its bookmark finds it. A folder the person registers takes over a
// registered folder's records when it is that folder: the bookmark finds it there, or, while the
// folder is away, the bookmark proves it there by itself, or every file the library recorded in it
// as there is in the chosen folder with the same bytes, at its place or renamed inside it (at least
// one at its place). Anything less is a folder of its own; at the path of a folder that is away it
// is not registered, and the folder keeps its record for when its disk is back. The "mountPoint"
// member of records written before bookmarks named the file system is read and kept until the
// record is made again; nothing rests on it any more.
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
#include <string_view>
#include <vector>

#include "database/library_store_protocols.h"
#include "model/away_places.h"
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
  static constexpr std::string_view kAwayPlaces = lorvex::kAwayPlaces;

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
    // Whether a match of the bookmark proves the folder by itself (platform/bookmark_codec.h), and
    // the lasting id of the file system it names.
    std::function<bool(std::span<const std::uint8_t> data)> bookmarkProvesFolder;
    std::function<std::optional<std::uint64_t>(std::span<const std::uint8_t> data)> bookmarkFileSystemID;
    // The kernel's number of the mount that holds `path` now (a new one at every mount); nothing
    // when it cannot be told.
    std::function<std::optional<std::uint64_t>(const std::string& path)> mountIDAt;
    // The regular file at `path` (its size and modification time), and its content's SHA-256;
    // nothing when there is none or it cannot be read. The regular files at or under a folder,
    // with the same facts; what cannot be listed is left out.
    using FileFacts = std::pair<std::int64_t, double>;
    std::function<std::optional<FileFacts>(const std::string& path)> fileAt;
    std::function<std::optional<std::string>(const std::string& path)> contentAt;
    std::function<std::vector<std::pair<std::string, FileFacts>>(const std::string& folder)> filesUnder;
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
  std::vector<RecordRelocation> followFolders() override;
  std::vector<RecordRelocation> registerFolders(const std::vector<std::string>& urls) override;
  void unregisterFolder(const std::string& path) override;
  void reauthorizeFolder(const std::string& selectedURL, const std::string& path) override;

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
    // Its bookmark found the folder, at `record.path` now.
    bool found = false;
    // Found elsewhere: the recorded files whose places there hold other bytes.
    std::vector<std::string> otherBytes = {};
  };

  // The files the library recorded under a registered folder, at the same places in a folder found
  // elsewhere (or at its path): how many hold the recorded bytes, and which hold other bytes.
  struct Likeness {
    int same = 0;
    std::vector<std::string> other;
  };

  // Every registered folder as it is now. `follow`: the command (followFolders), which follows the
  // folders found elsewhere, saves the list and tells the library; otherwise a read, which changes
  // nothing but the running accesses and reads one found elsewhere as `missing` where it is registered.
  struct Evaluated {
    std::vector<Evaluation> evaluations;
    std::vector<RecordRelocation> moved;
  };
  Evaluated evaluateAll(bool follow);
  Evaluation evaluate(const BookmarkRecord& record, bool follow);
  Evaluation buildAccess(const BookmarkRecord& record, const std::string& url, bool isStale);
  void trackMove(const std::string& registeredPath, const std::string& location,
                 RegisteredFolderAccessState state);
  std::vector<BookmarkRecord> loadRecords();
  void saveRecords(const std::vector<BookmarkRecord>& records);
  void keepUndecodableValue(const BookmarkData& bytes);
  // Moves the library's records of each followed folder, saves `records` (which name the folders
  // at their new places) and writes them to disk, then forgets the follows.
  // Returns the library's records that moved.
  std::vector<RecordRelocation> saveFollowing(const std::vector<BookmarkRecord>& records,
                                              const std::vector<FolderFollow>& follows);
  // Brings `records` in line with the follows a kill left unsaved (once per launch), and forgets
  // the follows once the list is on disk.
  void settleFollows(std::vector<BookmarkRecord>& records);
  // The library's records of these folders are away, or no longer (each told once).
  void noteAwayFolders(const std::vector<Evaluation>& evaluations);
  // Where the evaluated folders go: the follows of those found elsewhere, in an order in which no
  // folder's records land where another's still are; a folder away where another is found now makes
  // way (its evaluation names its new place); of two records that find one folder, one stays.
  std::vector<FolderFollow> placeFolders(const std::vector<BookmarkRecord>& records,
                                         std::vector<Evaluation>& evaluations);
  // A place under kAwayPlaces for the folder registered at `path`.
  static std::string awayPlaceFor(const std::string& path);
  FolderFollow followOf(const BookmarkRecord& former, const std::string& from, const BookmarkRecord& now,
                        std::vector<std::string> otherBytes) const;
  // Takes over the records of `recordsByPath` whose folder is the one at `url` (adding the follow
  // of each to `follows`, `data` being the new record's), and follows one found elsewhere that was
  // registered at `url`. Whether `url` is to be registered: not where a folder that is away was
  // registered and the folder at `url` is not proven to be it.
  bool takeOverRecordsOfFolderAt(const std::string& url, const BookmarkData& data,
                                 std::map<std::string, BookmarkRecord>& recordsByPath,
                                 std::vector<FolderFollow>& follows);
  // Whether the folder at `url` is the one `record` (away) names: its bookmark proves it there by
  // itself, or the folder holds every file the library recorded as there.
  bool provenAt(const BookmarkRecord& record, const std::string& url);
  bool holdsEveryRecordedFile(const std::string& registered, const std::string& found);
  // What the library recorded under `registered` (at most `limit` files), compared with the folder
  // at `found`.
  Likeness compareRecordedFiles(const std::string& registered, const std::string& found, std::size_t limit);
  bool provesFolder(const BookmarkRecord& record);
  // What the bytes say of the folder at `found`, which `record`'s bookmark finds: nothing when it is
  // another disk; else the recorded files whose places there hold other bytes (none where the
  // bookmark proves the folder by itself). At the folder's own place those records are told to
  // the library (`tell`: by a command; once per mount). Asked once per mount.
  std::optional<std::vector<std::string>> bytesAt(const BookmarkRecord& record, const std::string& registered,
                                                  const std::string& found, bool tell);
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
  // bytesAt's answers, by registered and found path, with the mount they were given for and whether
  // the library was told of the records there that hold other bytes.
  struct BytesVerdict {
    std::uint64_t mount = 0;
    std::optional<std::vector<std::string>> otherBytes;
    bool told = false;
  };
  std::map<std::pair<std::string, std::string>, BytesVerdict> bytesByMount_;
  std::uint64_t bookmarkResolutionCount_ = 0;
  bool isStoredDataUndecodable_ = false;
};

}  // namespace lorvex
