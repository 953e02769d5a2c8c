#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "platform/log.h"
#include "services/folders/security_scoped_folder_access_manager.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using lorvex::testing::TemporaryFolder;
using Manager = SecurityScopedFolderAccessManager;
using State = RegisteredFolderAccessState;

// Paths that do not exist on disk, so their canonical form is their standardised form; the fake
// system decides which of them are folders.
const std::string kAlbum = "/nonexistent-lorvex-fm/album";
const std::string kRenamed = "/nonexistent-lorvex-fm/renamed";
const std::string kOther = "/nonexistent-lorvex-fm/other";

class RecordingSink final : public FolderAccessDiagnosticsSink {
 public:
  void record(const FolderAccessDiagnostic& diagnostic) override { diagnostics.push_back(diagnostic); }
  std::vector<FolderAccessDiagnostic> diagnostics;
};

Manager::BookmarkData bookmarkFor(const std::string& path, int generation = 1) {
  const std::string text = "bookmark:" + std::to_string(generation) + ":" + path;
  return Manager::BookmarkData(text.begin(), text.end());
}

// The library's side, in memory: the follows it was told, its notes, and its records per folder.
struct FakeLibrary final : RegisteredFolderFollowStore {
  std::vector<FolderFollow> followed;
  std::vector<FolderFollow> notes;
  std::map<std::string, std::vector<RecordedFile>> recorded;
  std::vector<std::string> away;
  std::vector<std::string> found;
  std::vector<std::string> otherBytes;

  // Each follow moves one record, numbered by the follow.
  std::vector<RecordRelocation> followFolder(const FolderFollow& follow) override {
    followed.push_back(follow);
    forgetFolderFollow(follow.from);
    notes.push_back(follow);
    return {RecordRelocation{static_cast<ImageID>(followed.size()), follow.to + "/a.png"}};
  }
  std::vector<FolderFollow> unsavedFolderFollows() override { return notes; }
  void forgetFolderFollow(const std::string& from) override {
    std::erase_if(notes, [&](const FolderFollow& note) { return note.from == from; });
  }
  std::vector<RecordedFile> recordedFilesUnder(const std::string& folder, std::size_t) override {
    return recorded[folder];
  }
  void markFolderAway(const std::string& folder) override { away.push_back(folder); }
  void markFolderFound(const std::string& folder) override { found.push_back(folder); }
  void recordsHoldOtherBytes(const std::vector<std::string>& paths) override {
    otherBytes.insert(otherBytes.end(), paths.begin(), paths.end());
  }
};

// The injectable system, scripted per test.
struct FakeSystem {
  std::set<std::string> folders;
  // Scripted resolutions by bookmark bytes; an entry without a value throws EIO. When the script
  // runs out, a bookmark resolves to the path it was made for, not stale.
  std::map<Manager::BookmarkData, std::deque<std::optional<Manager::ResolvedBookmark>>> resolutions;
  std::map<std::string, std::deque<std::optional<bool>>> readability;  // no value: throws EACCES
  std::set<std::string> refusedStarts;
  // Bookmarks by the folder they name wherever it lies now (a folder moved to another parent).
  std::map<Manager::BookmarkData, std::string> namedFolders;
  // Bookmarks that do not prove their folder by themselves (a disk known by its place), and the
  // file systems bookmarks name.
  std::set<Manager::BookmarkData> byPlaceAlone;
  std::map<Manager::BookmarkData, std::uint64_t> fileSystems;
  // Regular files by path.
  struct File {
    std::int64_t size = 0;
    std::string content;
    double time = 1;
  };
  std::map<std::string, File> files;
  std::uint64_t mountID = 1;
  bool failCreation = false;
  int generation = 1;
  std::vector<std::string> started;
  std::vector<std::string> stopped;

  Manager::Functions functions() {
    Manager::Functions f;
    f.createBookmarkData = [this](const std::string& url, std::uint64_t options) {
      EXPECT_EQ(options, 2048u);
      if (failCreation) throw std::system_error(EPERM, std::generic_category(), "creation refused");
      return bookmarkFor(url, generation);
    };
    f.resolveBookmark = [this](std::span<const std::uint8_t> data, std::uint64_t options) {
      EXPECT_EQ(options, 1024u);
      const Manager::BookmarkData bytes(data.begin(), data.end());
      auto& script = resolutions[bytes];
      if (!script.empty()) {
        auto next = script.front();
        script.pop_front();
        if (!next) throw std::system_error(EIO, std::generic_category(), "resolution failed");
        return *next;
      }
      const std::string text(bytes.begin(), bytes.end());
      return Manager::ResolvedBookmark{text.substr(text.find(":/") + 1), false};
    };
    f.readabilityProvider = [this](const std::string& url) {
      auto& script = readability[url];
      if (script.empty()) return true;
      const auto next = script.front();
      script.pop_front();
      if (!next) {
        throw std::filesystem::filesystem_error("not readable", url,
                                                std::error_code(EACCES, std::generic_category()));
      }
      return *next;
    };
    f.startAccessingSecurityScopedResource = [this](const std::string& url) {
      started.push_back(url);
      return !refusedStarts.contains(url);
    };
    f.stopAccessingSecurityScopedResource = [this](const std::string& url) { stopped.push_back(url); };
    f.isExistingDirectory = [this](const std::string& path) { return folders.contains(path); };
    f.bookmarkNamesFolder = [this](std::span<const std::uint8_t> data, const std::string& url) {
      const auto named = namedFolders.find(Manager::BookmarkData(data.begin(), data.end()));
      return named != namedFolders.end() && named->second == url;
    };
    f.bookmarkProvesFolder = [this](std::span<const std::uint8_t> data) {
      return !byPlaceAlone.contains(Manager::BookmarkData(data.begin(), data.end()));
    };
    f.bookmarkFileSystemID = [this](std::span<const std::uint8_t> data) -> std::optional<std::uint64_t> {
      const auto found = fileSystems.find(Manager::BookmarkData(data.begin(), data.end()));
      if (found == fileSystems.end()) return std::nullopt;
      return found->second;
    };
    f.mountIDAt = [this](const std::string&) -> std::optional<std::uint64_t> { return mountID; };
    f.fileAt = [this](const std::string& path) -> std::optional<std::pair<std::int64_t, double>> {
      const auto file = files.find(path);
      if (file == files.end()) return std::nullopt;
      return std::pair{file->second.size, file->second.time};
    };
    f.contentAt = [this](const std::string& path) -> std::optional<std::string> {
      const auto file = files.find(path);
      if (file == files.end()) return std::nullopt;
      return file->second.content;
    };
    f.filesUnder = [this](const std::string& folder) {
      std::vector<std::pair<std::string, Manager::Functions::FileFacts>> under;
      for (const auto& [path, file] : files) {
        if (path.starts_with(folder + "/")) under.push_back({path, {file.size, file.time}});
      }
      return under;
    };
    return f;
  }
};

class FolderAccessManagerTest : public ::testing::Test {
 protected:
  FolderAccessManagerTest() : settings_("suite", folder_.path()) {}

  std::unique_ptr<Manager> makeManager() {
    return std::make_unique<Manager>(settings_, std::string(Manager::kBookmarksKey), sink_,
                                     system_.functions(), library_);
  }
  void store(const std::vector<Manager::BookmarkRecord>& records) {
    const auto json = Manager::encodeRecords(records);
    settings_.setData(Manager::kBookmarksKey, Manager::BookmarkData(json.begin(), json.end()));
  }
  std::vector<Manager::BookmarkRecord> stored() {
    const auto data = settings_.data(Manager::kBookmarksKey);
    return data ? Manager::decodeRecords(*data) : std::vector<Manager::BookmarkRecord>{};
  }

  TemporaryFolder folder_;
  platform::Settings settings_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  FakeSystem system_;
  std::shared_ptr<FakeLibrary> library_ = std::make_shared<FakeLibrary>();
};

TEST_F(FolderAccessManagerTest, BookmarkThatResolvesOnTheSecondAttempt) {
  system_.folders = {kAlbum};
  store({{kAlbum, bookmarkFor(kAlbum)}});
  system_.resolutions[bookmarkFor(kAlbum)] = {std::nullopt, Manager::ResolvedBookmark{kAlbum, false}};
  auto manager = makeManager();

  EXPECT_EQ(
      manager->registeredFolderAccesses(),
      (std::vector<RegisteredFolderAccess>{{kAlbum, kAlbum, State::available, std::nullopt, std::nullopt}}));
  EXPECT_EQ(manager->bookmarkResolutionCount(), 2u);
  ASSERT_EQ(sink_->diagnostics.size(), 1u);
  EXPECT_EQ(sink_->diagnostics[0],
            (FolderAccessDiagnostic{FolderAccessDiagnosticOperation::bookmarkResolution, kAlbum, "POSIX", EIO,
                                    false, 1}));
}

TEST_F(FolderAccessManagerTest, BookmarkThatNeverResolvesIsInvalidAndKept) {
  store({{kAlbum, bookmarkFor(kAlbum)}});
  system_.resolutions[bookmarkFor(kAlbum)] = {std::nullopt, std::nullopt};
  auto manager = makeManager();
  const auto accesses = manager->registeredFolderAccesses();
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0].path, kAlbum);
  EXPECT_EQ(accesses[0].state, State::bookmarkInvalid);
  EXPECT_FALSE(accesses[0].url);
  EXPECT_NE(accesses[0].lastError->find("resolution failed"), std::string::npos);
  EXPECT_EQ(sink_->diagnostics.size(), 2u);
  EXPECT_EQ(sink_->diagnostics[1].bookmarkResolutionCount, 2u);
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum)}}));
}

TEST_F(FolderAccessManagerTest, MovedFolderKeepsItsOldAccessUntilTheNewLocationIsAvailable) {
  system_.folders = {kAlbum};
  auto manager = makeManager();
  manager->registerFolders({kAlbum});
  EXPECT_EQ(system_.started, std::vector<std::string>{kAlbum});

  // The folder moves; the new location is not reachable yet.
  system_.folders = {};
  system_.generation = 2;
  system_.resolutions[bookmarkFor(kAlbum)] = {Manager::ResolvedBookmark{kRenamed, true}};
  manager->followFolders();
  auto accesses = manager->registeredFolderAccesses();
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0],
            (RegisteredFolderAccess{kRenamed, std::nullopt, State::missing, "フォルダが見つかりません。",
                                    ErrorNotice{ErrorNoticeKind::folderMissing, {}}}));
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kRenamed, bookmarkFor(kRenamed, 2)}}));
  EXPECT_TRUE(system_.stopped.empty());  // the old location's access is still held

  system_.folders = {kRenamed};
  manager->followFolders();
  accesses = manager->registeredFolderAccesses();
  EXPECT_EQ(accesses[0],
            (RegisteredFolderAccess{kRenamed, kRenamed, State::available, std::nullopt, std::nullopt}));
  EXPECT_EQ(system_.stopped, std::vector<std::string>{kAlbum});
  manager->followFolders();
  EXPECT_EQ(system_.stopped, std::vector<std::string>{kAlbum});  // released once
}

// A folder found elsewhere takes the library's records of its images along, once, when the folders
// are followed, which names it at its new place and returns the records that moved; one that is
// where it was moves nothing. A read before the follow changes nothing: the folder is not at its
// registered place yet, and neither the list nor the library is written.
TEST_F(FolderAccessManagerTest, FolderFoundElsewhereTakesItsRecordsAlongWhenFollowed) {
  struct Case {
    const char* name;
    Manager::ResolvedBookmark resolution;
    std::set<std::string> folders;
    std::vector<FolderFollow> followed;
    State read;  // what a read before the follow tells of the folder registered at kAlbum
  };
  const std::vector<Case> cases{
      {"renamed", {kRenamed, true}, {kRenamed}, {{kAlbum, kRenamed, bookmarkFor(kRenamed)}}, State::missing},
      {"renamed, not reachable yet",
       {kRenamed, true},
       {},
       {{kAlbum, kRenamed, bookmarkFor(kRenamed)}},
       State::missing},
      {"in place, stale", {kAlbum, true}, {kAlbum}, {}, State::available},
      {"in place", {kAlbum, false}, {kAlbum}, {}, State::available},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    store({{kAlbum, bookmarkFor(kAlbum)}, {kOther, bookmarkFor(kOther)}});
    const auto listBefore = settings_.data(Manager::kBookmarksKey);
    system_.folders = test.folders;
    system_.folders.insert(kOther);
    system_.resolutions.clear();
    system_.resolutions[bookmarkFor(kAlbum)] = {test.resolution, test.resolution, test.resolution};
    library_ = std::make_shared<FakeLibrary>();
    auto manager = makeManager();

    const auto read = manager->registeredFolderAccesses();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].path, kAlbum);
    EXPECT_EQ(read[0].state, test.read);
    EXPECT_EQ(manager->restoreAccess().size(), test.read == State::available ? 2u : 1u);
    EXPECT_EQ(settings_.data(Manager::kBookmarksKey), listBefore);
    EXPECT_TRUE(library_->followed.empty());
    EXPECT_TRUE(library_->found.empty());

    std::vector<RecordRelocation> moved;
    for (std::size_t i = 0; i < test.followed.size(); ++i)
      moved.push_back({static_cast<ImageID>(i + 1), test.followed[i].to + "/a.png"});
    EXPECT_EQ(manager->followFolders(), moved);
    EXPECT_EQ(library_->followed, test.followed);
    EXPECT_EQ(std::count(library_->found.begin(), library_->found.end(), kOther), 1);  // told by the follow
    EXPECT_TRUE(manager->followFolders().empty());  // followed again at the new place: nothing new
    EXPECT_EQ(library_->followed, test.followed);
    EXPECT_TRUE(library_->notes.empty());  // the list on disk names the new place
  }
}

TEST_F(FolderAccessManagerTest, AccessStates) {
  struct Case {
    const char* name;
    std::function<void(FakeSystem&)> arrange;
    RegisteredFolderAccess expected;
    std::size_t readabilityDiagnostics;
    // Applied after a first evaluation, which found the folder available and started its access.
    std::function<void(FakeSystem&)> afterFirstEvaluation = nullptr;
  };
  const Manager::ResolvedBookmark nowhere{kAlbum, false, false, false};
  const RegisteredFolderAccess away{kAlbum, std::nullopt, State::missing, "フォルダが見つかりません。",
                                    ErrorNotice{ErrorNoticeKind::folderMissing, {}}};
  const std::vector<Case> cases = {
      {"available", [](FakeSystem&) {}, {kAlbum, kAlbum, State::available, std::nullopt, std::nullopt}, 0},
      {"access refused",
       [](FakeSystem& s) { s.refusedStarts = {kAlbum}; },
       {kAlbum, std::nullopt, State::accessDenied, "フォルダへのアクセス権限がありません。",
        ErrorNotice{ErrorNoticeKind::folderAccessDenied, {}}},
       0},
      {"missing",
       [](FakeSystem& s) { s.folders.clear(); },
       {kAlbum, std::nullopt, State::missing, "フォルダが見つかりません。",
        ErrorNotice{ErrorNoticeKind::folderMissing, {}}},
       0},
      {"unreadable twice",
       [](FakeSystem& s) {
         s.readability[kAlbum] = {false, false, false, false};
       },
       {kAlbum, std::nullopt, State::accessDenied, "フォルダを読み取れません。",
        ErrorNotice{ErrorNoticeKind::folderUnreadable, {}, "EACCES"}},
       0},
      {"readable on the second check",
       [](FakeSystem& s) {
         s.readability[kAlbum] = {std::nullopt, true, std::nullopt, true};
       },
       {kAlbum, kAlbum, State::available, std::nullopt, std::nullopt},
       1},
      {"readability check throws twice",
       [](FakeSystem& s) {
         s.readability[kAlbum] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
       },
       {kAlbum, std::nullopt, State::accessDenied,
        std::filesystem::filesystem_error("not readable", kAlbum,
                                          std::error_code(EACCES, std::generic_category()))
            .what(),
        // Refused by the system, so the row says access was denied, and by which error.
        ErrorNotice{ErrorNoticeKind::folderAccessDenied, {}, "EACCES"}},
       2},
      // The folder at its path is another disk's, another folder, or a link to elsewhere: the
      // bookmark finds the registered folder nowhere, however the path looks.
      {"away: its bookmark finds it nowhere",
       [&](FakeSystem& s) {
         s.resolutions[bookmarkFor(kAlbum)] = {nowhere, nowhere};
       },
       away, 0},
      {"away since its access started", [](FakeSystem&) {}, away, 0,
       [&](FakeSystem& s) {
         s.resolutions[bookmarkFor(kAlbum)] = {nowhere, nowhere, nowhere};
       }},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    platform::Settings settings("suite", folder.path());
    FakeSystem system;
    system.folders = {kAlbum};
    c.arrange(system);
    auto sink = std::make_shared<RecordingSink>();
    Manager manager(settings, std::string(Manager::kBookmarksKey), sink, system.functions());
    const auto json = Manager::encodeRecords({{kAlbum, bookmarkFor(kAlbum)}});
    settings.setData(Manager::kBookmarksKey, Manager::BookmarkData(json.begin(), json.end()));
    if (c.afterFirstEvaluation) {
      ASSERT_EQ(manager.restoreAccess(), std::vector<std::string>{kAlbum}) << c.name;
      c.afterFirstEvaluation(system);
    }
    EXPECT_EQ(manager.registeredFolderAccesses(), std::vector<RegisteredFolderAccess>{c.expected}) << c.name;
    EXPECT_EQ(sink->diagnostics.size(), c.readabilityDiagnostics) << c.name;
    for (const auto& diagnostic : sink->diagnostics) {
      EXPECT_EQ(diagnostic.operation, FolderAccessDiagnosticOperation::readabilityCheck);
      EXPECT_TRUE(diagnostic.errorHasPath);
    }
    const auto restored = manager.restoreAccess();
    EXPECT_EQ(restored.size(), c.expected.state == State::available ? 1u : 0u) << c.name;
    // The record stays as it was, for when the folder is back.
    const auto data = settings.data(Manager::kBookmarksKey);
    ASSERT_TRUE(data) << c.name;
    EXPECT_EQ(Manager::decodeRecords(*data),
              (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum)}}))
        << c.name;
  }
}

TEST_F(FolderAccessManagerTest, UndecodableStoredValueIsKeptAsideAndSavingResumes) {
  struct Case {
    std::string stored;
    std::int64_t code;
  };
  const std::vector<Case> cases = {
      {"not json", 3},
      {R"({"path":"\/a"})", 0},
      {R"([{"path":"\/a"}])", 2},
      {R"([{"path":1,"bookmarkData":""}])", 0},
      {R"([{"path":null,"bookmarkData":""}])", 1},
      {R"([{"path":"\/a","bookmarkData":"*"}])", 3},
  };
  platform::LogSink previousLog = platform::setLogSink([](auto, auto, auto) {});
  for (const auto& c : cases) {
    TemporaryFolder folder;
    platform::Settings settings("suite", folder.path());
    const Manager::BookmarkData bad(c.stored.begin(), c.stored.end());
    settings.setData(Manager::kBookmarksKey, bad);
    FakeSystem system;
    system.folders = {kAlbum};
    auto sink = std::make_shared<RecordingSink>();
    {
      Manager manager(settings, std::string(Manager::kBookmarksKey), sink, system.functions());
      EXPECT_TRUE(manager.registeredFolderAccesses().empty()) << c.stored;
      manager.registerFolders({kAlbum});  // succeeds, and is saved
      ASSERT_EQ(sink->diagnostics.size(), 1u) << c.stored;
      EXPECT_EQ(
          sink->diagnostics[0],
          (FolderAccessDiagnostic{FolderAccessDiagnosticOperation::storedBookmarksDecoding,
                                  "securityScopedFolderBookmarks", "Lorvex.DecodingError", c.code, false, 0}))
          << c.stored;
      EXPECT_EQ(manager.registeredFolderAccesses().size(), 1u);
    }
    platform::Settings reopened("suite", folder.path());
    EXPECT_EQ(reopened.data("securityScopedFolderBookmarks.undecodable"), bad);
    const auto saved = reopened.data(Manager::kBookmarksKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(Manager::decodeRecords(*saved),
              (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum)}}));
  }
  platform::setLogSink(previousLog);
}

TEST_F(FolderAccessManagerTest, UndecodableValueIsBackedUpOnlyOnceAcrossLaunches) {
  platform::LogSink previousLog = platform::setLogSink([](auto, auto, auto) {});
  const std::string text = "garbage";
  settings_.setData(Manager::kBookmarksKey, Manager::BookmarkData(text.begin(), text.end()));
  for (int launch = 0; launch < 3; ++launch) makeManager()->registeredFolderAccesses();
  EXPECT_EQ(sink_->diagnostics.size(), 3u);  // one per launch
  EXPECT_TRUE(settings_.object("securityScopedFolderBookmarks.undecodable"));
  EXPECT_FALSE(settings_.object("securityScopedFolderBookmarks.undecodable.1"));
  platform::setLogSink(previousLog);
}

TEST_F(FolderAccessManagerTest, RegisteringKeepsOneSortedRecordPerFolder) {
  system_.folders = {kAlbum, kOther};
  auto manager = makeManager();
  manager->registerFolders({kOther, kAlbum});
  system_.generation = 2;
  manager->registerFolders({kOther + "/"});
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum)},
                                                            {kOther, bookmarkFor(kOther, 2)}}));
  EXPECT_EQ(system_.started, (std::vector<std::string>{kOther, kAlbum}));  // one access each

  system_.failCreation = true;
  EXPECT_THROW(manager->registerFolders({"/nonexistent-lorvex-fm/third"}), std::system_error);
  EXPECT_EQ(stored().size(), 2u);  // nothing saved
}

// Files for a table row: "a.png=a sub/b2.png=b" under `folder`. A file's bytes are its letter; a
// small letter has its size (a 7, b 8, c 9), a capital the size of its small one: other bytes of the
// same size and time.
std::map<std::string, FakeSystem::File> filesIn(const std::string& folder, std::string_view spec) {
  std::map<std::string, FakeSystem::File> files;
  for (std::size_t at = 0; at < spec.size();) {
    const std::size_t end = std::min(spec.find(' ', at), spec.size());
    const std::string_view entry = spec.substr(at, end - at);
    const char letter = entry.back();
    files[folder + "/" + std::string(entry.substr(0, entry.size() - 2))] = {7 + (std::tolower(letter) - 'a'),
                                                                            std::string(1, letter)};
    at = end + 1;
  }
  return files;
}

// Registering a path again, or the path where a registered folder is now: what becomes of the
// records, by what the existing record's bookmark finds and what the chosen folder holds. The folder
// kAlbum was registered at is the one at kRenamed by its identity, unless its bookmark does not prove
// it by itself; the library recorded kAlbum/a.png, b.png and c.png ("a", "b", "c"). A folder is taken
// for it only on proof: the bookmark finds it, or proves it by itself, or every recorded file is in
// it with its bytes (one at least at its place).
TEST_F(FolderAccessManagerTest, RegisteringAPathByWhatTheRecordsFind) {
  using Found = Manager::ResolvedBookmark;
  const Found away{kAlbum, false, false, false};
  const Found anotherThere{kAlbum, false, false, true};
  struct Case {
    const char* name;
    Found found;         // what kAlbum's bookmark (generation 1) finds when `chosen` is registered
    std::string chosen;  // registered with generation 2
    std::vector<std::pair<std::string, int>> records;  // paths and their bookmarks' generations
    bool followed;                                     // kAlbum's records go to `chosen`
    const char* files = "";                            // what the chosen folder holds (filesIn)
    bool byPlaceAlone = false;
  };
  const std::vector<Case> cases = {
      // Its disk unplugged, its empty mount point left; another folder there on its disk; a copy of
      // it with an image edited: nothing proves the folder there, and its record stays for its disk.
      {"again, its disk not mounted", away, kAlbum, {{kAlbum, 1}}, false},
      {"again, another folder there on its disk", anotherThere, kAlbum, {{kAlbum, 1}}, false},
      {"again, a copy there, an image edited", away, kAlbum, {{kAlbum, 1}}, false, "a.png=a b.png=B c.png=c"},
      {"again, a copy there", away, kAlbum, {{kAlbum, 2}}, false, "a.png=a b.png=b c.png=c"},
      {"again, found there", {kAlbum, false}, kAlbum, {{kAlbum, 2}}, false},
      {"where its disk is mounted now", {kRenamed, true}, kRenamed, {{kRenamed, 2}}, true},
      {"where it was moved (another parent)", anotherThere, kRenamed, {{kRenamed, 2}}, true},
      // Two folders of one identity (a clone of the disk): the one still in place stays.
      {"its identity, itself in place", {kAlbum, false}, kRenamed, {{kAlbum, 1}, {kRenamed, 2}}, false},
      // Its disk copied to another while it is away: every file it recorded, with its bytes.
      {"a copy while it is away", away, kOther, {{kOther, 2}}, true, "a.png=a b.png=b c.png=c"},
      {"a copy, an image renamed inside it", away, kOther, {{kOther, 2}}, true, "a.png=a s/b2.png=b c.png=c"},
      {"a copy, an image edited", away, kOther, {{kAlbum, 1}, {kOther, 2}}, false, "a.png=a b.png=B c.png=c"},
      {"some of its images (a best-of)", away, kOther, {{kAlbum, 1}, {kOther, 2}}, false, "a.png=a c.png=c"},
      {"the folder above a copy",
       away,
       kOther,
       {{kAlbum, 1}, {kOther, 2}},
       false,
       "d/a.png=a d/b.png=b d/c.png=c"},
      {"an empty folder while it is away", away, kOther, {{kAlbum, 1}, {kOther, 2}}, false},
      // A disk known by its place: its files tell, every one of them.
      {"by its place, its files there",
       away,
       kRenamed,
       {{kRenamed, 2}},
       true,
       "a.png=a b.png=b c.png=c",
       true},
      {"by its place, one gone",
       away,
       kRenamed,
       {{kAlbum, 1}, {kRenamed, 2}},
       false,
       "a.png=a b.png=b",
       true},
      {"by its place, other files there",
       away,
       kRenamed,
       {{kAlbum, 1}, {kRenamed, 2}},
       false,
       "a.png=A",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    platform::Settings settings("suite", folder.path());
    FakeSystem system;
    system.folders = {kAlbum, kRenamed, kOther};
    system.namedFolders[bookmarkFor(kAlbum)] = kRenamed;
    if (c.byPlaceAlone) system.byPlaceAlone = {bookmarkFor(kAlbum)};
    system.files = filesIn(c.chosen, c.files);
    auto library = std::make_shared<FakeLibrary>();
    library->recorded[kAlbum] = {
        {kAlbum + "/a.png", 7, 1.0, "a"}, {kAlbum + "/b.png", 8, 1.0, "b"}, {kAlbum + "/c.png", 9, 1.0, "c"}};
    Manager manager(settings, std::string(Manager::kBookmarksKey), sink_, system.functions(), library);
    manager.registerFolders({kAlbum});
    system.resolutions[bookmarkFor(kAlbum)] = {c.found, c.found};
    system.generation = 2;
    manager.registerFolders({c.chosen});
    std::vector<Manager::BookmarkRecord> expected;
    for (const auto& [path, generation] : c.records)
      expected.push_back({path, bookmarkFor(path, generation)});
    EXPECT_EQ(Manager::decodeRecords(*settings.data(Manager::kBookmarksKey)), expected);
    const std::vector<FolderFollow> followed{{kAlbum, c.chosen, bookmarkFor(c.chosen, 2)}};
    EXPECT_EQ(library->followed, c.followed ? followed : std::vector<FolderFollow>{});
  }
}

// A folder whose bookmark does not prove it (a disk without a lasting id) found at its path: it is
// another disk when none of the recorded files there holds its bytes and some hold others; else it
// is the folder, and the records whose files hold other bytes stand for their bytes. Asked once per
// mount.
TEST_F(FolderAccessManagerTest, AFolderKnownByItsPlaceIsComparedWithItsFiles) {
  const struct Case {
    const char* name;
    const char* files;
    State state;
    std::vector<std::string> otherBytes = {};
    double time = 1;  // of every file
  } cases[] = {
      {"its files", "a.png=a", State::available},
      {"copied there with other times", "a.png=a", State::available, {}, 2.5},
      {"one swapped for other bytes of its size and time",
       "a.png=a b.png=B",
       State::available,
       {kAlbum + "/b.png"}},
      {"two of three edited elsewhere",
       "a.png=a b.png=x c.png=y",
       State::available,
       {kAlbum + "/b.png", kAlbum + "/c.png"}},
      {"nothing of its files", "", State::available},
      {"another disk's files of the same names", "a.png=A b.png=B", State::missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store({{kAlbum, bookmarkFor(kAlbum)}});
    system_.folders = {kAlbum};
    system_.byPlaceAlone = {bookmarkFor(kAlbum)};
    system_.files = filesIn(kAlbum, c.files);
    for (auto& [path, file] : system_.files) file.time = c.time;
    library_ = std::make_shared<FakeLibrary>();
    library_->recorded[kAlbum] = {
        {kAlbum + "/a.png", 7, 1.0, "a"}, {kAlbum + "/b.png", 8, 1.0, "b"}, {kAlbum + "/c.png", 9, 1.0, "c"}};
    auto manager = makeManager();
    const auto followedState = [&] {
      manager->followFolders();
      return manager->registeredFolderAccesses().at(0).state;
    };
    EXPECT_EQ(followedState(), c.state);
    EXPECT_EQ(library_->away,
              c.state == State::missing ? std::vector<std::string>{kAlbum} : std::vector<std::string>{});
    // The same mount again: the answer stands; another mount is asked again.
    system_.files = filesIn(kAlbum, "a.png=a");
    EXPECT_EQ(followedState(), c.state);
    EXPECT_EQ(library_->otherBytes, c.otherBytes);
    ++system_.mountID;
    EXPECT_EQ(followedState(), State::available);
    EXPECT_EQ(library_->found, std::vector<std::string>{kAlbum});  // listed again, once
    EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum)}}));
  }
}

// A folder found elsewhere by a bookmark that does not prove it (an exFAT disk mounted at another
// path, or a clone of it with the same volume id): its records go to the files there only where
// those hold their bytes, and take the file system there.
TEST_F(FolderAccessManagerTest, AFolderFoundElsewhereByItsPlaceTakesItsRecordsOnlyToTheirBytes) {
  const struct Case {
    const char* name;
    const char* files;  // at kRenamed
    bool followed;
    std::vector<std::string> otherBytes = {};
  } cases[] = {
      {"its files there", "a.png=a b.png=b", true},
      {"one swapped for other bytes of its size and time", "a.png=a b.png=B", true, {kAlbum + "/b.png"}},
      {"a clone of its disk used since: other bytes at every name", "a.png=A b.png=B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store({{kAlbum, bookmarkFor(kAlbum)}});
    system_.folders = {kRenamed};
    system_.byPlaceAlone = {bookmarkFor(kAlbum)};
    system_.fileSystems = {{bookmarkFor(kAlbum), 1}, {bookmarkFor(kRenamed), 2}};
    system_.resolutions[bookmarkFor(kAlbum)] = {Manager::ResolvedBookmark{kRenamed, true}};
    system_.files = filesIn(kRenamed, c.files);
    library_ = std::make_shared<FakeLibrary>();
    library_->recorded[kAlbum] = {{kAlbum + "/a.png", 7, 1.0, "a"}, {kAlbum + "/b.png", 8, 1.0, "b"}};
    auto manager = makeManager();
    manager->followFolders();
    EXPECT_EQ(manager->registeredFolderAccesses().at(0).state,
              c.followed ? State::available : State::missing);
    std::vector<FolderFollow> followed;
    if (c.followed) followed.push_back({kAlbum, kRenamed, bookmarkFor(kRenamed), true, c.otherBytes, 1, 2});
    EXPECT_EQ(library_->followed, followed);
  }
}

// Registered folders that find their folders at each other's places: a folder away where another
// is found now keeps its row, its records making way under a place that is no folder (two disks of
// one name); two that swapped places both follow theirs, one stepping aside first. Two records that
// find one folder keep one (below).
TEST_F(FolderAccessManagerTest, FoldersFoundAtEachOthersPlacesKeepTheirRows) {
  const Manager::ResolvedBookmark away{kAlbum, false, false, false};
  const struct Case {
    const char* name;
    Manager::ResolvedBookmark album, renamed;  // what the bookmarks of kAlbum and kRenamed find
    std::vector<std::string> paths;            // the rows' paths; "…" for a place that is no folder
    std::vector<std::pair<std::string, std::string>> followed;  // from and to, in order
  } cases[] = {
      {"the one at kAlbum away, the other found there",
       away,
       {kAlbum, true},
       {"…", kAlbum},
       {{kAlbum, "…"}, {kRenamed, kAlbum}}},
      {"the two swapped places",
       {kRenamed, true},
       {kAlbum, true},
       {kRenamed, kAlbum},
       {{kAlbum, "…"}, {kRenamed, kAlbum}, {"…", kRenamed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library_ = std::make_shared<FakeLibrary>();
    store({{kAlbum, bookmarkFor(kAlbum)}, {kRenamed, bookmarkFor(kRenamed)}});
    system_.folders = {kAlbum, kRenamed};
    system_.resolutions[bookmarkFor(kAlbum)] = {c.album, c.album};
    system_.resolutions[bookmarkFor(kRenamed)] = {c.renamed};
    auto manager = makeManager();
    manager->followFolders();
    const auto accesses = manager->registeredFolderAccesses();
    const auto shown = [](const std::string& path) {
      return path.starts_with(std::string(Manager::kAwayPlaces) + "/") && path.ends_with(kAlbum) ? "…" : path;
    };
    std::vector<std::string> paths;
    for (const RegisteredFolderAccess& access : accesses) paths.push_back(shown(access.path));
    EXPECT_EQ(paths, c.paths);
    std::vector<std::pair<std::string, std::string>> followed;
    for (const FolderFollow& follow : library_->followed)
      followed.emplace_back(shown(follow.from), shown(follow.to));
    EXPECT_EQ(followed, c.followed);
    EXPECT_EQ(accesses.front().state, c.album.found ? State::available : State::missing);
  }
}

// Two records that find one folder (its disk, registered at one path, is mounted where the other
// record's path is) keep one: the one already there, which the other's records follow.
TEST_F(FolderAccessManagerTest, TwoRecordsOfOneFolderKeepOne) {
  system_.folders = {kAlbum, kRenamed};
  store({{kAlbum, bookmarkFor(kAlbum)}, {kRenamed, bookmarkFor(kRenamed)}});
  system_.resolutions[bookmarkFor(kAlbum)] = {Manager::ResolvedBookmark{kRenamed, true}};
  auto manager = makeManager();
  manager->followFolders();
  EXPECT_EQ(manager->registeredFolderAccesses(),
            (std::vector<RegisteredFolderAccess>{
                {kRenamed, kRenamed, State::available, std::nullopt, std::nullopt}}));
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kRenamed, bookmarkFor(kRenamed)}}));
  EXPECT_EQ(library_->followed, (std::vector<FolderFollow>{{kAlbum, kRenamed, bookmarkFor(kRenamed)}}));
}

TEST_F(FolderAccessManagerTest, UnsortedStoredListIsWrittenBackInItsOwnOrder) {
  system_.folders = {kAlbum, kOther, kRenamed};
  store({{kOther, bookmarkFor(kOther)}, {kAlbum, bookmarkFor(kAlbum)}});
  system_.resolutions[bookmarkFor(kAlbum)] = {Manager::ResolvedBookmark{kAlbum, true}};  // stale
  system_.generation = 2;
  auto manager = makeManager();
  manager->followFolders();
  const auto accesses = manager->registeredFolderAccesses();
  ASSERT_EQ(accesses.size(), 2u);
  EXPECT_EQ(accesses[0].path, kOther);
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kOther, bookmarkFor(kOther)},
                                                            {kAlbum, bookmarkFor(kAlbum, 2)}}));
}

TEST_F(FolderAccessManagerTest, RegisteringNothingRewritesTheListSorted) {
  store({{kOther, bookmarkFor(kOther)}, {kAlbum, bookmarkFor(kAlbum)}});
  makeManager()->registerFolders({});
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum)},
                                                            {kOther, bookmarkFor(kOther)}}));
  EXPECT_TRUE(system_.started.empty());
}

TEST_F(FolderAccessManagerTest, UnregisteringReleasesAndForgets) {
  system_.folders = {kAlbum, kOther};
  auto manager = makeManager();
  manager->registerFolders({kAlbum, kOther});
  manager->unregisterFolder(kAlbum + "/.");
  EXPECT_EQ(system_.stopped, std::vector<std::string>{kAlbum});
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kOther, bookmarkFor(kOther)}}));
  manager->unregisterFolder("/nonexistent-lorvex-fm/never");
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(system_.stopped.size(), 1u);
}

TEST_F(FolderAccessManagerTest, Reauthorization) {
  system_.folders = {kAlbum};
  auto manager = makeManager();
  manager->registerFolders({kAlbum});
  try {
    manager->reauthorizeFolder(kOther, kAlbum);
    FAIL() << "expected a mismatch";
  } catch (const FolderAccessManagerError& error) {
    EXPECT_EQ(error.code(), FolderAccessManagerError::Code::reauthorizationPathMismatch);
    EXPECT_EQ(error.localizedDescription(),
              "選択されたフォルダが登録済みフォルダと一致しません。登録: " + kAlbum + ", 選択: " + kOther);
  }
  system_.generation = 3;
  manager->reauthorizeFolder(kAlbum, kAlbum);
  EXPECT_EQ(stored(), (std::vector<Manager::BookmarkRecord>{{kAlbum, bookmarkFor(kAlbum, 3)}}));
  EXPECT_EQ(system_.stopped, std::vector<std::string>{kAlbum});
  EXPECT_EQ(system_.started, (std::vector<std::string>{kAlbum, kAlbum}));  // released, then started again
}

TEST_F(FolderAccessManagerTest, PathThatIsNotUTF8IsRefusedUpFront) {
  auto manager = makeManager();
  try {
    manager->registerFolders({"/nonexistent-lorvex-fm/\xFF"});
    FAIL() << "expected an error";
  } catch (const FolderAccessManagerError& error) {
    EXPECT_EQ(error.code(), FolderAccessManagerError::Code::folderPathNotStorable);
  }
  EXPECT_TRUE(system_.started.empty());
  EXPECT_FALSE(settings_.object(Manager::kBookmarksKey));
}

TEST_F(FolderAccessManagerTest, DestructionStopsEveryAccess) {
  system_.folders = {kAlbum, kOther};
  auto manager = makeManager();
  manager->registerFolders({kAlbum, kOther});
  manager.reset();
  EXPECT_EQ(system_.stopped, (std::vector<std::string>{kAlbum, kOther}));
}

TEST(FolderAccessStoredFormatTest, JsonShape) {
  const std::vector<Manager::BookmarkRecord> records = {
      {"/a/b", {0xFF, 0xEE}}, {"/ノ", {}}, {"/m/p", {}, "/m"}};
  const std::string json = Manager::encodeRecords(records);
  EXPECT_EQ(json, R"([{"bookmarkData":"\/+4=","path":"\/a\/b"},{"bookmarkData":"","path":"\/ノ"},)"
                  R"({"bookmarkData":"","mountPoint":"\/m","path":"\/m\/p"}])");
  const Manager::BookmarkData bytes(json.begin(), json.end());
  EXPECT_EQ(Manager::decodeRecords(bytes), records);
  // A mount point that is not text is not known: the folder's next evaluation records it.
  const std::string withExtra = R"([{"path":"/x","bookmarkData":"AA==","extra":1,"mountPoint":7}])";
  EXPECT_EQ(Manager::decodeRecords(Manager::BookmarkData(withExtra.begin(), withExtra.end())),
            (std::vector<Manager::BookmarkRecord>{{"/x", {0}}}));
}

// The live functions over real folders.
class LiveFolderAccessManagerTest : public ::testing::Test {
 protected:
  LiveFolderAccessManagerTest() : settings_("suite", config_.path()) {}
  std::unique_ptr<Manager> makeManager() {
    return std::make_unique<Manager>(settings_, std::string(Manager::kBookmarksKey), nullptr);
  }
  TemporaryFolder config_;
  TemporaryFolder tree_;
  platform::Settings settings_;
};

TEST_F(LiveFolderAccessManagerTest, FolderRenamedWithinItsParentIsFollowed) {
  const std::string album = tree_.makeFolder("album");
  makeManager()->registerFolders({album});
  std::filesystem::rename(album, tree_ / "album 2024");

  auto manager = makeManager();  // a later launch
  manager->followFolders();
  const auto accesses = manager->registeredFolderAccesses();
  ASSERT_EQ(accesses.size(), 1u);
  EXPECT_EQ(accesses[0], (RegisteredFolderAccess{tree_ / "album 2024", tree_ / "album 2024", State::available,
                                                 std::nullopt, std::nullopt}));
  EXPECT_EQ(manager->restoreAccess(), std::vector<std::string>{tree_ / "album 2024"});
  const auto data = settings_.data(Manager::kBookmarksKey);
  ASSERT_TRUE(data);
  EXPECT_EQ(Manager::decodeRecords(*data).at(0).path, tree_ / "album 2024");
}

TEST_F(LiveFolderAccessManagerTest, DeletedFolderIsMissing) {
  const std::string album = tree_.makeFolder("album");
  makeManager()->registerFolders({album});
  std::filesystem::remove(album);
  const auto accesses = makeManager()->registeredFolderAccesses();
  EXPECT_EQ(
      accesses,
      (std::vector<RegisteredFolderAccess>{{album, std::nullopt, State::missing, "フォルダが見つかりません。",
                                            ErrorNotice{ErrorNoticeKind::folderMissing, {}}}}));
}

TEST_F(LiveFolderAccessManagerTest, RegisteringThroughASymbolicLinkStoresTheTarget) {
  const std::string album = tree_.makeFolder("real/album");
  std::filesystem::create_directory_symlink(album, tree_ / "link");
  auto manager = makeManager();
  manager->registerFolders({tree_ / "link"});
  EXPECT_EQ(
      manager->registeredFolderAccesses(),
      (std::vector<RegisteredFolderAccess>{{album, album, State::available, std::nullopt, std::nullopt}}));
  manager->unregisterFolder(tree_ / "link");  // the link names the same folder
  EXPECT_TRUE(manager->registeredFolderAccesses().empty());
}

}  // namespace
}  // namespace lorvex
