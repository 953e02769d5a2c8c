#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/trash.h"
#include "services/forwarding_image_library_repository.h"
#include "services/image_library_service_error.h"
#include "services/indexing/file_content_hasher.h"
#include "services/library_service_test_library.h"
#include "services/thumbnails/file_manager_thumbnail_cache_remover.h"
#include "services/trash/file_manager_trash_mover.h"

namespace lorvex {
namespace {

using testing::LibraryServiceTestLibrary;
using testing::setModificationTime;

constexpr double kReviewed = 1'600'000'000.25;

// A photo folder of indexed images with thumbnails; the service is built by the test (after it
// has replaced a collaborator) through start().
class TrashFlowTest : public ::testing::Test {
 protected:
  std::string image(const std::string& name) { return library.writeImage(name, "a cat", kReviewed); }

  // Registers, scans, renders the thumbnails and marks `candidates` as delete candidates.
  void indexAndMark(const std::vector<std::string>& candidates) {
    ImageLibraryService& service = *library.service;
    library.registerAndScan();
    service.generatePendingThumbnails(100, {});
    for (const std::string& path : candidates)
      service.updateReviewState(path, ReviewState{false, true, std::nullopt});
  }

  std::string trashed(const std::string& name) const { return library.folder / ("data/Trash/files/" + name); }

  // The paths with their files as the library holds them now: what a review loaded now shows.
  std::vector<ImageFileInfo> asIndexed(const std::vector<std::string>& paths) {
    std::vector<ImageFileInfo> files;
    for (const std::string& path : paths) {
      const std::optional<ImageRecord> record = library.record(path);
      files.push_back(record ? record->file : ImageFileInfo{path, 0, 0});
    }
    return files;
  }

  static std::string failureOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const ImageLibraryServiceError& error) {
      return error.localizedDescription();
    }
    return "(no failure)";
  }

  LibraryServiceTestLibrary library;
};

TEST_F(TrashFlowTest, RequestsNamingAnImageThatMayNotBeTrashedMoveNothing) {
  const std::string a = image("a.png");
  const std::string b = image("b.png");
  const std::string gone = image("gone.png");
  ImageLibraryService& service = library.start();
  indexAndMark({a, gone});
  std::filesystem::remove(gone);
  library.registerAndScan();  // marks it missing

  EXPECT_EQ(service.moveDeleteCandidatesToTrash({}), ImageTrashSummary{});
  EXPECT_EQ(service.moveDeleteCandidatesToTrash(asIndexed({"", ""})), ImageTrashSummary{});

  const std::string unknown = library.photos + "/unknown.png";
  EXPECT_EQ(failureOf([&] {
              service.moveDeleteCandidatesToTrash(asIndexed({a, b}));
            }),
            "削除候補ではない画像はゴミ箱に入れられません: " + b);
  EXPECT_EQ(failureOf([&] {
              service.moveDeleteCandidatesToTrash(asIndexed({a, unknown, b}));
            }),
            "インデックスに存在しない画像はゴミ箱に入れられません: " + unknown);
  EXPECT_EQ(failureOf([&] {
              service.moveDeleteCandidatesToTrash(asIndexed({a, gone}));
            }),
            "欠落中の画像はゴミ箱に入れられません: " + gone);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_FALSE(library.record(a)->isMissing);
}

TEST_F(TrashFlowTest, OnlyFilesStillAsReviewedAreTrashedAndTheRestIsReported) {
  const std::string same = image("same.png");
  const std::string nearlySame = image("nearly-same.png");
  const std::string touched = image("touched.png");
  const std::string grown = image("grown.png");
  const std::string deleted = image("deleted.png");
  ImageLibraryService& service = library.start();
  indexAndMark({same, nearlySame, touched, grown, deleted});
  const std::string sameThumbnail = *library.record(same)->thumbnailPath;
  const std::string touchedThumbnail = *library.record(touched)->thumbnailPath;

  setModificationTime(nearlySame, kReviewed + 0.0005);
  setModificationTime(touched, kReviewed + 0.0015);
  std::ofstream(grown, std::ios::app) << "more";
  setModificationTime(grown, kReviewed);
  std::filesystem::remove(deleted);

  const ImageTrashSummary summary =
      service.moveDeleteCandidatesToTrash(asIndexed({same, touched, same, grown, deleted, nearlySame}));

  EXPECT_EQ(summary.requestedCount, 5);
  EXPECT_EQ(summary.trashedPaths, (std::vector<std::string>{same, nearlySame}));
  const std::string changed =
      "on-disk file no longer matches the reviewed record (size/modification date changed)";
  // The review showed the files as the library read them, before they changed: since they were marked.
  const ErrorNotice sinceMarked{ErrorNoticeKind::trashChangedSinceMarked, {}};
  EXPECT_EQ(summary.failures,
            (std::vector<ImageTrashFailure>{
                {touched, changed, ImageTrashFailureReason::fileChangedSinceReview, sinceMarked},
                {grown, changed, ImageTrashFailureReason::fileChangedSinceReview, sinceMarked},
                {deleted, "on-disk file is gone since the review (renamed, moved or deleted) (ENOENT)",
                 ImageTrashFailureReason::underlyingError, ErrorNotice{ErrorNoticeKind::trashFileGone, {}}},
            }));

  // Trashed: in the Trash with its information file, thumbnail gone, missing without a key.
  EXPECT_FALSE(std::filesystem::exists(same));
  EXPECT_TRUE(std::filesystem::is_regular_file(trashed("same.png")));
  EXPECT_TRUE(std::filesystem::is_regular_file(library.folder / "data/Trash/info/same.png.trashinfo"));
  EXPECT_FALSE(std::filesystem::exists(sameThumbnail));
  EXPECT_TRUE(library.record(same)->isMissing);
  EXPECT_EQ(library.record(same)->thumbnailPath, std::nullopt);
  EXPECT_TRUE(library.record(nearlySame)->isMissing);
  // Changed since the review: untouched on disk and in the library.
  EXPECT_TRUE(std::filesystem::exists(touched));
  EXPECT_TRUE(std::filesystem::exists(touchedThumbnail));
  EXPECT_FALSE(library.record(touched)->isMissing);
  EXPECT_TRUE(std::filesystem::exists(grown));
}

// A library written before thumbnails were named by their image's content may hold two images that
// name one thumbnail file until it is opened again: trashing one of them leaves the other's picture.
TEST_F(TrashFlowTest, AThumbnailAnotherImageNamesStaysWhenOneImageIsTrashed) {
  const std::string a = image("a.png");
  const std::string b = image("b.png");
  ImageLibraryService& service = library.start();
  indexAndMark({a});
  const std::string shared = *library.record(a)->thumbnailPath;
  library.execute("UPDATE image_properties SET thumbnail_key = '" + shared + "'");

  const ImageTrashSummary summary = service.moveDeleteCandidatesToTrash(asIndexed({a}));
  EXPECT_EQ(summary.trashedPaths, std::vector<std::string>{a});
  EXPECT_TRUE(summary.failures.empty());
  EXPECT_TRUE(std::filesystem::exists(shared));
  EXPECT_EQ(library.record(b)->thumbnailPath, shared);
}

// Monitoring indexes a replaced file again and keeps its mark; the identity handed with each path
// decides, on the move and on a retry with the same identity once the library indexed the change.
TEST_F(TrashFlowTest, OnlyTheFileAsReviewedIsTrashedEvenOnceTheLibraryIndexedItsChange) {
  struct Case {
    const char* name;
    double modificationDate;  // of the file after the review
    bool replaced;            // new bytes, another size
    bool indexedBeforeTheMove;
    const char* outcome;  // of the move, then of the retry when it is not trashed
  };
  const std::vector<Case> cases = {
      {"unchanged", kReviewed, false, false, "trashed"},
      {"replaced, indexed after the refusal", kReviewed + 7, true, false, "changed changed"},
      {"replaced and indexed, then moved", kReviewed + 7, true, true, "changed changed"},
      {"touched and indexed, then moved", kReviewed + 3, false, true, "changed changed"},
  };
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < cases.size(); ++i) paths.push_back(image(std::to_string(i) + ".png"));
  ImageLibraryService& service = library.start();
  indexAndMark(paths);
  std::vector<ImageFileInfo> reviewed = asIndexed(paths);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].replaced) library.writeImage(std::to_string(i) + ".png", "a dog under a red sky, and more");
    setModificationTime(paths[i], cases[i].modificationDate);
    if (cases[i].indexedBeforeTheMove) service.scanChangedPaths({paths[i]}, {library.photos}, {}, {});
  }
  // A path handed twice counts with its first identity.
  reviewed.push_back(ImageFileInfo{paths[0], 1, 0});
  std::vector<ImageTrashSummary> summaries{service.moveDeleteCandidatesToTrash(reviewed)};
  service.scanChangedPaths(paths, {library.photos}, {}, {});
  // The retry asks again for what the move left, with the identities of the first review.
  const std::vector<std::string>& trashed = summaries[0].trashedPaths;
  std::erase_if(reviewed,
                [&](const ImageFileInfo& f) { return std::ranges::find(trashed, f.path) != trashed.end(); });
  summaries.push_back(service.moveDeleteCandidatesToTrash(reviewed));

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string outcome;
    // Changed since the review, or, before the library read the change, since it was marked.
    const auto changed = [&](const ImageTrashFailure& failure) {
      return failure.path == paths[i] &&
             failure.message ==
                 "on-disk file no longer matches the reviewed record (size/modification date changed)" &&
             failure.reason == ImageTrashFailureReason::fileChangedSinceReview;
    };
    for (const ImageTrashSummary& summary : summaries) {
      if (std::ranges::find(summary.trashedPaths, paths[i]) != summary.trashedPaths.end())
        outcome += " trashed";
      if (std::ranges::any_of(summary.failures, changed)) outcome += " changed";
    }
    EXPECT_EQ(outcome, std::string(" ") + cases[i].outcome);
    EXPECT_EQ(library.record(paths[i])->isMissing, !std::filesystem::exists(paths[i]));
    EXPECT_TRUE(library.record(paths[i])->reviewState.deleteCandidate);
  }
}

TEST_F(TrashFlowTest, AMoveTheKernelRefusesIsReportedAndLeavesTheFile) {
  const std::string a = image("a.png");
  const std::string b = image("b.png");
  platform::TrashEnvironment environment = platform::defaultTrashEnvironment();
  environment.rename = [](const std::string& from, const std::string& to) {
    return from.ends_with("/a.png") ? EXDEV : platform::renameWithoutReplacing(from, to);
  };
  library.graph.dependencies.trashMover = std::make_shared<FileManagerTrashMover>(environment);
  ImageLibraryService& service = library.start();
  indexAndMark({a, b});

  const ImageTrashSummary summary = service.moveDeleteCandidatesToTrash(asIndexed({a, b}));

  EXPECT_EQ(summary.trashedPaths, std::vector<std::string>{b});
  ASSERT_EQ(summary.failures.size(), 1u);
  EXPECT_EQ(summary.failures[0].path, a);
  EXPECT_EQ(summary.failures[0].reason, ImageTrashFailureReason::underlyingError);
  EXPECT_EQ(
      summary.failures[0].message,
      "Unable to move the item to the Trash without copying it (the Trash folder is on another mount): " +
          std::string(std::strerror(EXDEV)) + " (EXDEV)");
  EXPECT_EQ(
      summary.failures[0].notice,
      (ErrorNotice{ErrorNoticeKind::trashUnavailable, {}, std::string(std::strerror(EXDEV)) + " (EXDEV)"}));
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_FALSE(library.record(a)->isMissing);
  EXPECT_NE(library.record(a)->thumbnailPath, std::nullopt);
  EXPECT_TRUE(std::filesystem::is_regular_file(trashed("b.png")));
}

// The platform's flush, where the first flush waits until another has begun (or for a minute: the
// moves then ran one after another).
class FlushOverlap {
 public:
  int flush(int fd) {
    {
      std::unique_lock lock(mutex_);
      ++begun_;
      begunChanged_.notify_all();
      if (begun_ == 1)
        overlapped_ = begunChanged_.wait_for(lock, std::chrono::minutes(1), [this] { return begun_ > 1; });
    }
    return ::fsync(fd);
  }
  bool overlapped() {
    std::lock_guard lock(mutex_);
    return overlapped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable begunChanged_;
  int begun_ = 0;
  bool overlapped_ = false;
};

// A move waits mostly for the disk to confirm each file's information file; several files are under
// way at once, so that one flush of the disk confirms several. The first file's flush is held until
// another file's has begun.
TEST_F(TrashFlowTest, SeveralFilesOfAMoveAreUnderWayAtOnce) {
  const std::vector<std::string> paths = {image("a.png"), image("b.png"), image("c.png")};
  const auto overlap = std::make_shared<FlushOverlap>();
  platform::TrashEnvironment environment = platform::defaultTrashEnvironment();
  environment.sync = [overlap](int fd) { return overlap->flush(fd); };
  library.graph.dependencies.trashMover = std::make_shared<FileManagerTrashMover>(environment);
  ImageLibraryService& service = library.start();
  indexAndMark(paths);

  const ImageTrashSummary summary = service.moveDeleteCandidatesToTrash(asIndexed(paths));

  EXPECT_TRUE(overlap->overlapped());
  // Told in the order asked, each file in the Trash and missing in the library.
  EXPECT_EQ(summary, (ImageTrashSummary{3, paths, {}}));
  for (const std::string& path : paths) {
    EXPECT_TRUE(library.record(path)->isMissing) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(trashed(std::filesystem::path(path).filename().string())))
        << path;
  }
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM trash_moves_under_way"), 0);
}

// A move refused for the file is told from a disk without a usable Trash, each with the system's reason.
TEST_F(TrashFlowTest, AFailedMoveKeepsTheSystemsReasonAndItsKind) {
  const std::vector<std::string> paths = {image("a.png"), image("b.png")};
  library.start();
  indexAndMark(paths);
  platform::TrashEnvironment refusing = platform::defaultTrashEnvironment();
  platform::TrashEnvironment blocked = refusing;
  refusing.rename = [](const std::string&, const std::string&) { return EACCES; };
  blocked.homeTrashDirectory = library.folder.writeFile("not-a-folder") + "/Trash";
  const std::tuple<platform::TrashEnvironment, std::string, std::string, ErrorNoticeKind> cases[] = {
      {refusing, "Unable to move the item to the Trash", "Permission denied (EACCES)",
       ErrorNoticeKind::trashMoveFailed},
      {blocked, "Unable to create the Trash folder", "Not a directory (ENOTDIR)",
       ErrorNoticeKind::trashUnavailable}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [environment, action, reason, kind] = cases[i];
    library.graph.dependencies.trashMover = std::make_shared<FileManagerTrashMover>(environment);
    const ImageTrashFailure failure{paths[i], action + ": " + reason,
                                    ImageTrashFailureReason::underlyingError, ErrorNotice{kind, {}, reason}};
    EXPECT_EQ(library.start().moveDeleteCandidatesToTrash(asIndexed({paths[i]})),
              (ImageTrashSummary{1, {}, {failure}}));
  }
}

class FailingMissingMarks final : public testing::ForwardingImageLibraryRepository {
 public:
  using ForwardingImageLibraryRepository::ForwardingImageLibraryRepository;
  void markTrashedPathsMissing(const std::vector<std::string>&) override {
    throw SQLiteImageRepositoryV3Error::stepFailed("disk I/O error");
  }
};

class FailingThumbnailRemoval final : public ThumbnailCacheRemoving {
 public:
  void removeThumbnail(const std::string&) const override {
    throw platform::FileError("Unable to remove thumbnail: Permission denied", EACCES);
  }
  ThumbnailCacheSweepSummary sweepCache(const std::unordered_set<std::string>&, double) const override {
    return {};
  }
};

TEST_F(TrashFlowTest, FailuresAfterTheMoveAreReportedBesideTheTrashedPath) {
  const std::string a = image("a.png");
  library.graph.dependencies.trashStore = std::make_shared<FailingMissingMarks>(*library.graph.database);
  library.graph.dependencies.thumbnailCacheRemover = std::make_shared<FailingThumbnailRemoval>();
  ImageLibraryService& service = library.start();
  indexAndMark({a});

  const ImageTrashSummary summary = service.moveDeleteCandidatesToTrash(asIndexed({a}));

  EXPECT_EQ(summary.trashedPaths, std::vector<std::string>{a});
  const std::string denied = "Permission denied (EACCES)";
  EXPECT_EQ(summary.failures, (std::vector<ImageTrashFailure>{
                                  {a,
                                   "ゴミ箱に入れましたが、サムネイルキャッシュの削除に失敗しました: Unable "
                                   "to remove thumbnail: Permission denied (EACCES)",
                                   ImageTrashFailureReason::underlyingError,
                                   ErrorNotice{ErrorNoticeKind::trashThumbnailNotRemoved, {}, denied}},
                                  {a, "ゴミ箱に入れましたが、インデックス更新に失敗しました: disk I/O error",
                                   ImageTrashFailureReason::underlyingError,
                                   ErrorNotice{ErrorNoticeKind::trashLibraryNotUpdated, {}}},
                              }));
  EXPECT_TRUE(std::filesystem::is_regular_file(trashed("a.png")));
}

// The program's hasher, with a step of the test's own at the file it is asked for.
class HasherWithFaultPoint final : public FileContentHashing {
 public:
  HasherWithFaultPoint(std::string path, std::function<void()> fault)
      : path_(std::move(path)), fault_(std::move(fault)) {}
  std::string sha256Hex(const std::string& path) const override {
    if (path == path_) fault_();
    return hasher_.sha256Hex(path);
  }

 private:
  std::string path_;
  std::function<void()> fault_;
  FileContentHasher hasher_;
};

// The library's read of the mark's content fails for one path.
class FailingMarkContent final : public testing::ForwardingImageLibraryRepository {
 public:
  FailingMarkContent(ImageLibraryRepository& target, std::string path)
      : ForwardingImageLibraryRepository(target), path_(std::move(path)) {}
  std::optional<std::string> deleteCandidateContent(std::string_view path) override {
    if (path == path_) throw SQLiteImageRepositoryV3Error::stepFailed("disk I/O error", SQLITE_IOERR);
    return ForwardingImageLibraryRepository::deleteCandidateContent(path);
  }

 private:
  std::string path_;
};

// The content check of one file of a move fails in its own way: that file stays, with why, and
// the files before and after it are moved.
TEST(TrashContentCheckTest, ACheckThatFailsFailsItsFileAlone) {
  const std::string denied = "Permission denied (EACCES)";
  const struct {
    const char* name;
    // Puts the fault in place for the file `b` of `library`.
    std::function<void(LibraryServiceTestLibrary& library, const std::string& b)> fault;
    std::function<ImageTrashFailure(const std::string& b)> failure;
  } cases[] = {
      {"a file the system does not let the program read",
       [](LibraryServiceTestLibrary& library, const std::string& b) {
         library.graph.dependencies.contentHasher = std::make_shared<HasherWithFaultPoint>(
             b, [] { throw platform::FileError("Unable to read the file: Permission denied", EACCES); });
       },
       [&](const std::string& b) {
         return ImageTrashFailure{
             b, "on-disk file could not be read to check its content: Unable to read the file: " + denied,
             ImageTrashFailureReason::underlyingError,
             ErrorNotice{ErrorNoticeKind::trashMoveFailed, {}, denied}};
       }},
      {"a file written to while it is read",
       [](LibraryServiceTestLibrary& library, const std::string& b) {
         library.graph.dependencies.contentHasher = std::make_shared<HasherWithFaultPoint>(b, [b] {
           std::ofstream(b, std::ios::app) << "more";
           setModificationTime(b, kReviewed);
         });
       },
       [](const std::string& b) {
         return ImageTrashFailure{
             b, "on-disk file no longer matches the reviewed record (size/modification date changed)",
             ImageTrashFailureReason::fileChangedSinceReview, std::nullopt};
       }},
      {"the library's read of the mark's content",
       [](LibraryServiceTestLibrary& library, const std::string& b) {
         library.graph.dependencies.trashStore =
             std::make_shared<FailingMarkContent>(*library.graph.database, b);
       },
       [](const std::string& b) {
         return ImageTrashFailure{b, "disk I/O error", ImageTrashFailureReason::underlyingError,
                                  ErrorNotice{ErrorNoticeKind::libraryDatabase, {}, "disk I/O error"}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryServiceTestLibrary library;
    std::vector<std::string> paths;
    for (const char* name : {"a.png", "b.png", "c.png"})
      paths.push_back(library.writeImage(name, name, kReviewed));
    library.start();
    library.registerAndScan();
    std::vector<ImageFileInfo> reviewed;
    for (const std::string& path : paths) {
      library.service->updateReviewState(path, ReviewState{false, true, std::nullopt});
      reviewed.push_back(library.record(path)->file);
    }
    c.fault(library, paths[1]);
    const ImageTrashSummary summary = library.start().moveDeleteCandidatesToTrash(reviewed);
    EXPECT_EQ(summary.trashedPaths, (std::vector<std::string>{paths[0], paths[2]}));
    ASSERT_EQ(summary.failures.size(), 1u);
    const ImageTrashFailure& failure = summary.failures[0];
    const ImageTrashFailure expected = c.failure(paths[1]);
    EXPECT_EQ(failure.path, expected.path);
    EXPECT_EQ(failure.message, expected.message);
    EXPECT_EQ(failure.reason, expected.reason);
    EXPECT_EQ(failure.notice.has_value(), expected.notice.has_value());
    if (failure.notice && expected.notice) {
      EXPECT_EQ(failure.notice->kind, expected.notice->kind);
      EXPECT_EQ(failure.notice->detail, expected.notice->detail);
    }
    EXPECT_TRUE(std::filesystem::exists(paths[1]));
    EXPECT_TRUE(library.record(paths[1])->reviewState.deleteCandidate);
  }
}

std::string bytesOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A delete-candidate mark is given on an image's content. A file at the marked path that holds
// other content is not trashed for the mark: one edited in place since, until the person marks it
// again. Two files of the same size and time that swapped names while nothing ran are told apart
// by their identities on disk: the scan gives each mark to its own image, and the Trash takes the
// marked bytes.
TEST(TrashContentTest, AFileThatNoLongerHoldsWhatItsMarkWasGivenOnIsNotTrashed) {
  const ReviewState deleteCandidate{false, true, std::nullopt};
  const ReviewState favorite{true, false, std::nullopt};
  // A lambda, so that an assertion ends its case alone.
  const auto check = [&](const bool swapped) {
    SCOPED_TRACE(swapped ? "swapped with a file of the same size and time" : "edited in place");
    LibraryServiceTestLibrary library;
    const std::string a = library.writeImage("a.png", "a cat", kReviewed);
    const std::string b = library.writeImage("b.png", "a dog", kReviewed);
    ASSERT_EQ(std::filesystem::file_size(a), std::filesystem::file_size(b));
    const std::string marked = bytesOf(a);
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    service.updateReviewState(a, deleteCandidate);
    service.updateReviewState(b, favorite);
    if (swapped) {
      const std::string t = library.photos + "/t.png";
      std::filesystem::rename(a, t);
      std::filesystem::rename(b, a);
      std::filesystem::rename(t, b);
    } else {
      library.writeImage("a.png", "a cat in a hat, painted", kReviewed + 60);
    }
    library.registerAndScan();
    const auto reviewNow = [&](const std::string& path) {
      const std::optional<ImageRecord> record = library.record(path);
      return std::vector<ImageFileInfo>{record->file};
    };

    std::string candidate = a;
    if (swapped) {
      EXPECT_EQ(library.record(a)->reviewState, favorite);
      EXPECT_EQ(library.record(b)->reviewState, deleteCandidate);
      candidate = b;
    } else {
      const ImageTrashSummary refused = service.moveDeleteCandidatesToTrash(reviewNow(a));
      EXPECT_EQ(refused.trashedPaths, std::vector<std::string>{});
      ASSERT_EQ(refused.failures.size(), 1u);
      EXPECT_EQ(refused.failures[0].reason, ImageTrashFailureReason::fileChangedSinceReview);
      EXPECT_TRUE(std::filesystem::exists(a));
      service.updateReviewState(a, ReviewState{});
      service.updateReviewState(a, deleteCandidate);
    }
    const std::string content = bytesOf(candidate);
    EXPECT_EQ(service.moveDeleteCandidatesToTrash(reviewNow(candidate)).trashedPaths,
              std::vector<std::string>{candidate});
    EXPECT_EQ(bytesOf(library.folder /
                      ("data/Trash/files/" + std::filesystem::path(candidate).filename().string())),
              swapped ? marked : content);
  };
  for (const bool swapped : {false, true}) check(swapped);
}

// An image edited in place while nothing read it again (monitoring off): the Trash refuses it as
// changed since it was marked. A mark that stays (a favourite added), or one taken off and put back
// by an undo, stays on what it was given on.
TEST(TrashContentTest, AMarkOnAFileEditedSinceTheLibraryReadItStaysOnWhatItWasGivenOn) {
  const ReviewState deleteCandidate{false, true, std::nullopt};
  struct Row {
    const char* name;
    std::function<void(ImageLibraryService&, const std::string&)> markAgain;
  };
  const Row rows[] = {
      {"unmarked, and the unmarking undone",
       [&](ImageLibraryService& service, const std::string& path) {
         service.updateReviewState(path, ReviewState{});
         service.restoreDeleteCandidateStates({DeleteCandidateStateRestore{path, true}});
       }},
      {"made a favourite too, the mark left as it was",
       [&](ImageLibraryService& service, const std::string& path) {
         service.updateReviewState(path, ReviewState{true, true, std::nullopt});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    const std::string a = library.writeImage("a.png", "a cat", kReviewed);
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    service.updateReviewState(a, deleteCandidate);
    library.writeImage("a.png", "a cat in a hat, painted", kReviewed + 60);
    const auto reviewNow = [&] { return std::vector<ImageFileInfo>{library.record(a)->file}; };

    const ImageTrashSummary refused = service.moveDeleteCandidatesToTrash(reviewNow());
    ASSERT_EQ(refused.failures.size(), 1u);
    EXPECT_EQ(refused.failures[0].reason, ImageTrashFailureReason::fileChangedSinceReview);
    EXPECT_EQ(refused.failures[0].notice, (ErrorNotice{ErrorNoticeKind::trashChangedSinceMarked, {}}));

    row.markAgain(service, a);
    const std::string edited = bytesOf(a);
    EXPECT_EQ(service.moveDeleteCandidatesToTrash(reviewNow()).trashedPaths, std::vector<std::string>{});
    EXPECT_EQ(bytesOf(a), edited);
  }
}

// What the review tells as changed since it was marked, without reading a file, is what the move
// refuses as such: a file edited or touched since it was marked, read again by the library or
// not. A file marked again is taken as it is now, and a file gone is the move's to tell.
TEST(TrashContentTest, TheReviewTellsWhatTheMoveRefusesAsChangedSinceItWasMarked) {
  const ReviewState deleteCandidate{false, true, std::nullopt};
  struct Row {
    const char* name;
    std::function<void(LibraryServiceTestLibrary&, ImageLibraryService&, const std::string&)> change;
    bool changed;
  };
  const auto edit = [](LibraryServiceTestLibrary& library, const std::string&) {
    library.writeImage("a.png", "a cat in a hat, painted", kReviewed + 60);
  };
  const Row rows[] = {
      {"left as it was", [](auto&, auto&, const std::string&) {}, false},
      {"edited", [&](auto& library, auto&, const std::string& path) { edit(library, path); }, true},
      {"touched", [](auto&, auto&, const std::string& path) { setModificationTime(path, kReviewed + 60); },
       true},
      {"edited, and read again by the library",
       [&](auto& library, auto&, const std::string& path) {
         edit(library, path);
         library.registerAndScan();
       },
       true},
      {"edited, read again, and marked again",
       [&](auto& library, ImageLibraryService& service, const std::string& path) {
         edit(library, path);
         library.registerAndScan();
         service.updateReviewState(path, ReviewState{});
         service.updateReviewState(path, deleteCandidate);
       },
       false},
      {"deleted", [](auto&, auto&, const std::string& path) { std::filesystem::remove(path); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    const std::string a = library.writeImage("a.png", "a cat", kReviewed);
    const std::string b = library.writeImage("b.png", "a dog", kReviewed);
    ImageLibraryService& service = library.start();
    library.registerAndScan();
    service.updateReviewState(a, deleteCandidate);
    service.updateReviewState(b, deleteCandidate);
    row.change(library, service, a);

    // The records as the review's search lists them now.
    ImageSearchQuery query;
    query.deleteCandidate = true;
    query.limit = 10;
    const std::vector<ImageRecord> listed = service.searchImages(query, {});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(service.deleteCandidatesChangedSinceMarked(listed),
              row.changed ? std::vector<std::string>{a} : std::vector<std::string>{});

    std::vector<ImageFileInfo> reviewed;
    for (const ImageRecord& record : listed) reviewed.push_back(record.file);
    const ImageTrashSummary summary = service.moveDeleteCandidatesToTrash(reviewed);
    const bool refusedAsChanged =
        std::any_of(summary.failures.begin(), summary.failures.end(), [&](const ImageTrashFailure& failure) {
          return failure.path == a &&
                 failure.notice == ErrorNotice{ErrorNoticeKind::trashChangedSinceMarked, {}};
        });
    EXPECT_EQ(refusedAsChanged, row.changed);
    EXPECT_NE(std::find(summary.trashedPaths.begin(), summary.trashedPaths.end(), b),
              summary.trashedPaths.end());
  }
}

// What the person sees of an image, and acts on: its record's lasting id and the bytes it showed.
PickedImage pickedAt(LibraryServiceTestLibrary& library, const std::string& path) {
  const std::optional<ImageRecord> record = library.record(path);
  return record ? PickedImage{record->imageID, record->contentSHA256} : PickedImage{};
}

// The library's delete candidates as the review lists them, and their paths.
std::vector<ImageRecord> listedCandidates(ImageLibraryService& service) {
  ImageSearchQuery query;
  query.deleteCandidate = true;
  query.limit = 10;
  return service.searchImages(query, {});
}
std::vector<std::string> deleteCandidates(ImageLibraryService& service) {
  std::vector<std::string> paths;
  for (const ImageRecord& record : listedCandidates(service)) paths.push_back(record.file.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// a.png and c.png, scanned by a started service; a.png's path.
std::string startWithTwoImages(LibraryServiceTestLibrary& library) {
  const std::string a = library.writeImage("a.png", "a cat", kReviewed);
  library.writeImage("c.png", "a dog", kReviewed + 60);
  library.start();
  library.registerAndScan();
  return a;
}

// What happens to a.png (and c.png) on disk after the person saw a.png, and the scans that follow.
using FileChange = std::function<void(LibraryServiceTestLibrary&)>;
std::string photo(LibraryServiceTestLibrary& library, const std::string& name) {
  return library.photos + "/" + name;
}
// a.png renamed b.png, c.png renamed a.png; read, or not yet.
const FileChange renumbered = [](LibraryServiceTestLibrary& library) {
  std::filesystem::rename(photo(library, "a.png"), photo(library, "b.png"));
  std::filesystem::rename(photo(library, "c.png"), photo(library, "a.png"));
};
const FileChange renumberedAndRead = [](LibraryServiceTestLibrary& library) {
  renumbered(library);
  library.registerAndScan();
};
// a.png deleted (and seen gone), then another image made under its name.
const FileChange replaced = [](LibraryServiceTestLibrary& library) {
  std::filesystem::remove(photo(library, "a.png"));
  library.registerAndScan();
  library.writeImage("a.png", "a hat", kReviewed + 120);
  library.registerAndScan();
};
// Saved anew as an editor saves, through a new file.
const FileChange savedAnew = [](LibraryServiceTestLibrary& library) {
  library.writeImage("a.png.tmp", "a cat in a hat", kReviewed + 120);
  std::filesystem::rename(photo(library, "a.png.tmp"), photo(library, "a.png"));
  library.registerAndScan();
};
const FileChange writtenInPlace = [](LibraryServiceTestLibrary& library) {
  std::ofstream(photo(library, "a.png"), std::ios::binary | std::ios::trunc)
      << bytesOf(photo(library, "c.png"));
  library.registerAndScan();
};
// Moved by a copy and a delete, each seen: the copy takes its marks.
const FileChange movedByCopy = [](LibraryServiceTestLibrary& library) {
  std::filesystem::create_directories(photo(library, "other"));
  std::filesystem::copy_file(photo(library, "a.png"), photo(library, "other/a.png"));
  setModificationTime(photo(library, "other/a.png"), kReviewed);
  library.registerAndScan();
  std::filesystem::remove(photo(library, "a.png"));
  library.registerAndScan();
};

// A mark the person gives is written on the image they picked, with the bytes it showed, wherever
// the library found that image since; on nothing when no record stands for it any more, or when it
// holds other bytes now (another file at its place, not read yet), and the write says which.
TEST(TrashContentTest, AMarkIsWrittenOnThePickedImageOrOnNothing) {
  using enum PickedImageWrite;
  const struct {
    const char* name;
    const FileChange& change;
    PickedImageWrite outcome;
    std::vector<std::string> candidates;  // names
  } rows[] = {
      {"renumbered under it and read: it is b.png now", renumberedAndRead, written, {"b.png"}},
      {"renumbered under it, not read yet: another file at its place", renumbered, changed, {}},
      {"deleted, and another image read at its name", replaced, gone, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    const std::string a = startWithTwoImages(library);
    const PickedImage shown = pickedAt(library, a);
    row.change(library);
    EXPECT_EQ(library.service->updateReviewStates(
                  {ReviewStateUpdate{a, ReviewState{false, true, std::nullopt}, std::nullopt, shown}}),
              std::vector<PickedImageWrite>{row.outcome});
    std::vector<std::string> expected;
    for (const std::string& name : row.candidates) expected.push_back(photo(library, name));
    EXPECT_EQ(deleteCandidates(*library.service), expected);
  }
}

// Moved by a copy and a delete, each seen, `times` times over, from folder to folder: each copy
// takes the marks.
FileChange movedByCopies(int times) {
  return [times](LibraryServiceTestLibrary& library) {
    std::string from = photo(library, "a.png");
    for (int i = 0; i < times; ++i) {
      const std::string to = photo(library, "moves/" + std::to_string(i) + "/a.png");
      std::filesystem::create_directories(std::filesystem::path(to).parent_path());
      std::filesystem::copy_file(from, to);
      setModificationTime(to, kReviewed);
      library.registerAndScan();
      std::filesystem::remove(from);
      library.registerAndScan();
      from = to;
    }
  };
}
// Moved out of the library (seen gone), and another image made under its name.
const FileChange movedOutAndReplaced = [](LibraryServiceTestLibrary& library) {
  std::filesystem::rename(photo(library, "a.png"), library.folder / "a.png");
  library.registerAndScan();
  library.writeImage("a.png", "a hat", kReviewed + 120);
  library.registerAndScan();
};
const FileChange leftAsItIs = [](LibraryServiceTestLibrary&) {};
// The file moved out comes back under another name.
const FileChange comesBack = [](LibraryServiceTestLibrary& library) {
  std::filesystem::rename(library.folder / "a.png", photo(library, "back.png"));
  library.registerAndScan();
};
const FileChange removed = [](LibraryServiceTestLibrary& library) {
  std::filesystem::remove(photo(library, "a.png"));
  library.registerAndScan();
};
// Written anew in place (seen), marked again on the new bytes, and that marking undone, each as the
// store writes them.
const FileChange writtenInPlaceMarkedAgainAndUndone = [](LibraryServiceTestLibrary& library) {
  writtenInPlace(library);
  const PickedImage now = pickedAt(library, photo(library, "a.png"));
  library.service->updateReviewStates(
      {ReviewStateUpdate{photo(library, "a.png"), ReviewState{true, true, std::nullopt}, std::nullopt, now}});
  library.service->restoreDeleteCandidateStates(
      {DeleteCandidateStateRestore{photo(library, "a.png"), false, now}});
};

// An undo puts a mark back on the image it was taken from, wherever the library found it since (a
// copy of its bytes that took its marks when its file went: moved by a copy and a delete, however
// often), on its marks where they wait for its bytes (another image took its name), and a delete
// mark on the bytes it was given on: a file saved anew since is changed since it was marked, and is
// not trashed for it, whatever mark was given on the new bytes meanwhile. An image no record stands
// for any more (another image read at its name), or whose file is not there, gets nothing.
TEST(TrashContentTest, AnUndoPutsAMarkBackOnlyOnTheBytesItWasTakenFrom) {
  using Outcome = RestoredDeleteCandidate::Outcome;
  const ReviewState both{true, true, std::nullopt}, favorite{true, false, std::nullopt};
  const struct {
    const char* name;
    bool undoesAnUnmarking;  // else the marking itself is undone
    const FileChange& change;
    Outcome outcome;
    bool markedAndChanged;  // a.png a delete candidate again, changed since it was marked
    std::vector<std::pair<std::string, ReviewState>> marks = {};  // by name, missing records too
    const FileChange& after = leftAsItIs;                         // after the undo
  } rows[] = {
      {"unmarked, deleted, and another image made under its name", true, replaced, Outcome::nameTaken, false},
      {"unmarked, and saved anew through a new file", true, savedAnew, Outcome::restored, true},
      {"unmarked, and written anew in place", true, writtenInPlace, Outcome::restored, true},
      {"unmarked, written anew in place, marked again and that undone", true,
       writtenInPlaceMarkedAgainAndUndone, Outcome::restored, true},
      {"marked, and moved by a copy and a delete",
       false,
       movedByCopy,
       Outcome::restored,
       false,
       {{"other/a.png", favorite}}},
      {"marked, and moved by a copy and a delete 66 times",
       false,
       movedByCopies(66),
       Outcome::restored,
       false,
       {{"moves/65/a.png", favorite}}},
      {"marked, moved out, another image made under its name, and back under another",
       false,
       movedOutAndReplaced,
       Outcome::nameTaken,
       false,
       {{"back.png", favorite}},
       comesBack},
      {"marked, and its file removed", false, removed, Outcome::notFound, false, {{"a.png", both}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LibraryServiceTestLibrary library;
    const std::string a = startWithTwoImages(library);
    ImageLibraryService& service = *library.service;
    // As the store writes them: on the image shown, with the bytes it showed; the undo of an
    // unmarking with the bytes the mark taken off was given on, as the record told them.
    const PickedImage shown = pickedAt(library, a);
    service.updateReviewStates({ReviewStateUpdate{a, both, std::nullopt, shown}});
    const std::optional<std::string> markedOn = library.record(a)->markedContentSHA256;
    if (row.undoesAnUnmarking)
      service.updateReviewStates({ReviewStateUpdate{a, favorite, std::nullopt, shown}});
    row.change(library);
    const std::vector<RestoredDeleteCandidate> answers =
        service.restoreDeleteCandidateStates({DeleteCandidateStateRestore{
            a, row.undoesAnUnmarking, shown, row.undoesAnUnmarking ? markedOn : std::nullopt}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome, row.outcome);
    row.after(library);

    const std::vector<std::string> marked =
        row.markedAndChanged ? std::vector<std::string>{a} : std::vector<std::string>{};
    EXPECT_EQ(deleteCandidates(service), marked);
    const std::vector<ImageRecord> listed = listedCandidates(service);
    EXPECT_EQ(service.deleteCandidatesChangedSinceMarked(listed), marked);
    std::vector<ImageFileInfo> reviewed;
    for (const ImageRecord& record : listed) reviewed.push_back(record.file);
    EXPECT_EQ(service.moveDeleteCandidatesToTrash(reviewed).trashedPaths, std::vector<std::string>{});
    for (const auto& [name, state] : row.marks) {
      const std::optional<ImageRecord> record = library.record(photo(library, name));
      ASSERT_TRUE(record.has_value()) << name;
      EXPECT_EQ(record->reviewState, state) << name;
    }
  }
}

}  // namespace
}  // namespace lorvex
