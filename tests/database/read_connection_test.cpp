// The reader connection: searches and the store's other pure reads run on a read-only connection
// of their own. These tests prove that such a read neither waits for a write transaction nor sees
// its uncommitted rows, that one search reads one committed state while writes commit during it,
// that cancelling still ends in SearchCancelledError and leaves no read transaction behind, that
// damage met on the reader is marked, and that the reader opens and closes with the repository.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "database/internal/row_mappers.h"
#include "database/internal/schema.h"
#include "database/library_database_file.h"
#include "database/sqlite_image_repository.h"
#include "database/support/faulty_vfs.h"
#include "database/support/file_contents.h"
#include "database/support/repository_connection.h"
#include "database/support/search_library.h"
#include "platform/log.h"
#include "support/library_file_name.h"
#include "support/temporary_folder.h"

namespace lorvex {
namespace {

using testing::libraryFileName;

using Error = SQLiteImageRepositoryV3Error;
namespace fs = std::filesystem;

// Long enough for a reader stuck behind the writer's lock to be a fault, never a slow machine.
constexpr std::chrono::seconds kDeadlockGuard{60};

// Builds one string for a whole result list, so two lists compare equal only when path, missing
// mark, thumbnail and favorite match record by record and in the same order. For example, a
// present record at /lib/0.png with no thumbnail that is not a favorite gives "/lib/0.png thumb=-
// fav=0;".
std::string describe(const std::vector<ImageRecord>& records) {
  std::string text;
  for (const auto& record : records) {
    text += record.file.path + (record.isMissing ? " missing" : "") +
            " thumb=" + record.thumbnailPath.value_or("-") +
            " fav=" + (record.reviewState.favorite ? "1" : "0") + ";";
  }
  return text;
}

// A limit of 100 is above the three images the fixture adds, so in these tests the first page
// holds the whole library.
ImageSearchQuery firstPage() {
  ImageSearchQuery query;
  query.limit = 100;
  return query;
}

// Tag or model suggestions.
template <typename Suggestion>
std::string describeCounted(const std::vector<Suggestion>& suggestions) {
  // Each suggestion becomes "value=count;". For example, a suggestion "cat" counted on 2 images
  // gives "cat=2;". Both the values and their order therefore take part in comparisons.
  std::string text;
  for (const auto& suggestion : suggestions)
    text += suggestion.value + "=" + std::to_string(suggestion.imageCount) + ";";
  return text;
}

// Descriptors of this process open on the file.
int openDescriptorsOf(const fs::path& file) {
  // Walks /proc/self/fd and resolves each descriptor's link. Links that cannot be read, such as a
  // descriptor closed after the listing, are skipped. Only links equal to the file's weakly
  // canonical path are counted, so descriptors on the -wal or -shm files are left out.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target == fs::weakly_canonical(file)) ++count;
  }
  return count;
}

// Each test gets its own repository in a fresh temporary folder, holding three images, one tag
// concept and one marked delete candidate. The progress observer lets each test hook into a
// running search.
class ReadConnectionTest : public ::testing::Test {
 public:
  void SetUp() override {
    SQLiteImageRepositoryV3Options options;
    // The lambda reads the members when it is called, so tests may set onFirstProgress and
    // stopOnProgress after the repository is built. exchange returns the previous value, so only
    // the first call that flips firstProgressSeen from false runs onFirstProgress.
    options.searchProgressObserver = [this] {
      ++progressCalls;
      if (onFirstProgress && !firstProgressSeen.exchange(true)) onFirstProgress();
      if (stopOnProgress) stop.request_stop();
    };
    repository = std::make_unique<SQLiteImageRepositoryV3>(file, options);
    // Gives /lib/0.png to /lib/2.png modification times 0 to 2, the models "Model 0", "Model 1"
    // and "Model 0", and the tags cat, dog and cat.
    for (int i = 0; i < 3; ++i) {
      testing::LibraryImage image{.path = "/lib/" + std::to_string(i) + ".png",
                                  .modificationTime = static_cast<double>(i),
                                  .model = "Model " + std::to_string(i % 2),
                                  .promptTags = {i % 2 == 0 ? "cat" : "dog"}};
      testing::addImage(*repository, image);
    }
    repository->createTagConcept("Animals");
    // A delete candidate marked on the content the library read from it.
    writer().execute("UPDATE media_files SET content_sha256 = 'read' WHERE absolute_path = '/lib/1.png'");
    // The content hash is set first, so the review state written here is marked against the
    // content 'read'. changeEveryReadsAnswer later replaces that content, which changes what
    // deleteCandidatesMarkedOnOtherContent answers.
    repository->updateReviewState("/lib/1.png", ReviewState{false, true, std::nullopt});
  }
  SQLiteConnection& writer() { return lorvex::testing::connectionOf(*repository); }
  SQLiteConnection& reader() { return lorvex::testing::readerOf(*repository); }
  // The default token comes from no stop_source, so it can never be stopped and the search runs to
  // its end.
  std::vector<ImageRecord> search(std::stop_token token = {}) {
    return repository->searchImages(firstPage(), token);
  }

  // Every read that runs on the reader, each described as text.
  std::vector<std::pair<std::string, std::function<std::string()>>> reads() {
    // Each entry pairs the name used in SCOPED_TRACE with a lambda that renders that read's answer
    // as text. "/elsewhere" holds no images, so folderImageCounts also reports a folder with
    // nothing in it. Tests match the answers to these entries by index, so the order here is the
    // order of every comparison.
    return {
        {"searchImages", [this] { return describe(search()); }},
        {"tagSuggestions", [this] { return describeCounted(repository->tagSuggestions(std::nullopt, 10)); }},
        {"modelSuggestions",
         [this] { return describeCounted(repository->modelSuggestions(std::nullopt, 10)); }},
        {"folderImageCounts",
         [this] {
           std::string text;
           for (const auto& counts : repository->folderImageCounts({"/lib", "/elsewhere"}))
             text += counts.path + "=" + std::to_string(counts.indexedImageCount) + "/" +
                     std::to_string(counts.missingImageCount) + ";";
           return text;
         }},
        {"deleteCandidatesMarkedOnOtherContent",
         [this] {
           std::string text;
           for (const auto& path : repository->deleteCandidatesMarkedOnOtherContent({"/lib/1.png"}))
             text += path + ";";
           return text;
         }},
        {"searchTagConcepts",
         [this] {
           std::string text;
           for (const auto& found : repository->searchTagConcepts(std::nullopt, 10))
             text += found.displayName + ";";
           return text;
         }},
    };
  }
  std::vector<std::string> describeReads() {
    // Runs the reads one after another in list order, so texts[i] belongs to reads()[i].
    std::vector<std::string> texts;
    for (const auto& [name, read] : reads()) texts.push_back(read());
    return texts;
  }
  // Changes what every read above answers.
  void changeEveryReadsAnswer() {
    // Each statement targets at least one read. Marking /lib/0.png missing changes search results
    // and folder counts. The thumbnail key changes search records. The two image_count bumps
    // change tag and model suggestions. The rename changes concept search, and the new content
    // hash changes the delete-candidate answer. The statements run on the writer, so callers wrap
    // them in one writer transaction.
    writer().execute("UPDATE media_files SET life = 'missing' WHERE absolute_path = '/lib/0.png'");
    writer().execute("UPDATE image_properties SET thumbnail_key = 'changed'");
    writer().execute("UPDATE tag_term_stats SET image_count = image_count + 10");
    writer().execute("UPDATE models SET image_count = image_count + 10");
    writer().execute("UPDATE tag_concepts SET display_name = 'Renamed'");
    writer().execute(
        "UPDATE media_files SET content_sha256 = 'read again' WHERE absolute_path = '/lib/1.png'");
  }

  testing::TemporaryFolder directory;
  fs::path file = directory.file(kLibraryDatabaseFileName);
  // A stop request cannot be withdrawn, so the cancellation test puts a new source here before
  // each case.
  std::stop_source stop;
  std::atomic<int> progressCalls{0};
  std::atomic<bool> stopOnProgress{false};
  std::function<void()> onFirstProgress;
  // Stays true after the first progress call, so onFirstProgress runs at most once per test.
  std::atomic<bool> firstProgressSeen{false};
  // Declared last, so it is destroyed first, while the members its progress observer reads still
  // exist.
  std::unique_ptr<SQLiteImageRepositoryV3> repository;
};

TEST_F(ReadConnectionTest, ReadsDuringAnOpenWriteTransactionSeeTheCommittedStateWithoutWaitingForIt) {
  // Captured before any change, so it holds the committed answers.
  const std::vector<std::string> before = describeReads();
  std::future<std::vector<std::string>> during;
  // Starts as deferred, so the assertion below also fails if the transaction body never ran.
  std::future_status status = std::future_status::deferred;
  {
    // The test thread now holds the writer's lock with a transaction open. A read that needed
    // either of them would block and never finish within the guard.
    auto guard = writer().lock();
    writer().performTransaction([&] {
      changeEveryReadsAnswer();
      // The reads run on another thread while the uncommitted rows exist. If they waited for the
      // writer, wait_for would return timeout rather than ready.
      during = std::async(std::launch::async, [this] { return describeReads(); });
      status = during.wait_for(kDeadlockGuard);
    });
  }
  // The status is checked before get(), so a blocked read fails the test here and does not hang
  // it.
  ASSERT_EQ(status, std::future_status::ready) << "the reads waited for the write transaction";
  const std::vector<std::string> seen = during.get();
  const std::vector<std::string> after = describeReads();
  const auto names = reads();
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].first);
    // Equal to the state before the transaction, so the uncommitted rows were not seen.
    EXPECT_EQ(seen[i], before[i]);
    EXPECT_NE(after[i], before[i]);  // the committed change is seen once committed
  }
}

TEST_F(ReadConnectionTest, ASearchReadsOneCommittedStateWhileAWriteCommitsDuringIt) {
  for (int i = 3; i < 450; ++i) {  // two hydration chunks
    testing::LibraryImage image{.path = "/lib/" + std::to_string(i) + ".png",
                                .modificationTime = static_cast<double>(i),
                                .promptTags = {"cat"}};
    testing::addImage(*repository, image);
  }
  // A limit of 1000 holds all 450 images in one page.
  ImageSearchQuery query;
  query.limit = 1000;
  const auto before = repository->searchImages(query);
  ASSERT_EQ(before.size(), 450u);

  // The write commits on another thread while the search's first statement runs; the statements
  // after it (the rest of the page and the hydration of its records) must not see it.
  onFirstProgress = [this] {
    std::thread([this] {
      writer().performLockedTransaction([this] {
        writer().execute("UPDATE image_properties SET thumbnail_key = 'changed'");
        writer().execute("UPDATE review_states SET favorite = 1");
        // Marks every other file missing, so the committed state differs from the earlier one in
        // three ways.
        writer().execute("UPDATE media_files SET life = 'missing' WHERE id % 2 = 0");
      });
    }).join();
  };
  const auto during = repository->searchImages(query);
  // Without this check, a search that never called the observer would pass the equality below
  // without meeting any commit.
  EXPECT_TRUE(firstProgressSeen);
  EXPECT_EQ(describe(during), describe(before));
  // A later search does see the commit, so the equality above comes from a snapshot and not from a
  // lost write.
  EXPECT_NE(describe(repository->searchImages(query)), describe(before));
}

TEST_F(ReadConnectionTest, ACancelledSearchEndsInSearchCancelledErrorAndLeavesNoReadTransactionOpen) {
  // Every case must end in SearchCancelledError. Each reaches cancellation at a different point of
  // the search.
  const struct {
    const char* name;
    std::function<void(ReadConnectionTest&)> cancelledSearch;
  } cases[] = {
      {"cancelled before it starts",
       [](ReadConnectionTest& test) {
         test.stop.request_stop();
         test.search(test.stop.get_token());
       }},
      {"cancelled while waiting for the reader",
       [](ReadConnectionTest& test) {
         // holding makes sure the holder owns the reader's lock before the search starts. release
         // keeps the lock held until the case ends.
         std::latch holding(1);
         std::latch release(1);
         std::thread holder([&] {
           auto guard = test.reader().lock();
           holding.count_down();
           release.wait();
         });
         holding.wait();
         // The search is expected to throw. This guard still releases and joins the holder,
         // because destroying a joinable std::thread would terminate the process. It is declared
         // after holder, so the join runs before holder is destroyed.
         struct Release {
           std::latch& latch;
           std::thread& thread;
           ~Release() {
             latch.count_down();
             thread.join();
           }
         } releaseAtEnd{release, holder};
         // Requests the stop from another thread while the search waits for the reader's lock. The
         // jthread joins itself when the scope ends.
         std::jthread canceller([&] { test.stop.request_stop(); });
         test.search(test.stop.get_token());
       }},
      {"cancelled while its statement runs",
       [](ReadConnectionTest& test) {
         test.stopOnProgress = true;
         test.search(test.stop.get_token());
       }},
      {"cancelled while the writer holds a write transaction open",
       [](ReadConnectionTest& test) {
         // The writer keeps an uncommitted change and its lock while the reader's search is
         // cancelled mid-statement. The guard releases the writer's lock as the exception unwinds.
         auto guard = test.writer().lock();
         test.writer().performTransaction([&] {
           test.writer().execute("UPDATE review_states SET favorite = 1");
           test.stopOnProgress = true;
           test.search(test.stop.get_token());
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A stop requested in an earlier case would otherwise cancel every later search at once.
    stop = std::stop_source();
    stopOnProgress = false;
    EXPECT_THROW(c.cancelledSearch(*this), SearchCancelledError);
    // Reset again because two cases set it, and leaving it set would cancel the check search
    // below.
    stopOnProgress = false;
    // sqlite3_get_autocommit returns nonzero only when no transaction is open on that handle.
    EXPECT_NE(sqlite3_get_autocommit(reader().handle()), 0) << "a read transaction was left open";
    // A snapshot left behind would hide this write from every later search.
    writer().performLockedTransaction(
        [&] { writer().execute("UPDATE image_properties SET thumbnail_key = ?", {std::string(c.name)}); });
    const auto records = search();
    // Asserted first, so front() is never called on an empty list.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().thumbnailPath, std::string(c.name));
  }
}

TEST_F(ReadConnectionTest, TheReaderIsReadOnlyAndOpensAndClosesWithTheRepository) {
  EXPECT_TRUE(reader().isReadOnly());
  EXPECT_FALSE(writer().isReadOnly());
  EXPECT_EQ(sqlite3_db_readonly(reader().handle(), "main"), 1);
  // One descriptor each for the writer and the reader on the main database file.
  EXPECT_EQ(openDescriptorsOf(file), 2);
  // The reader reads pages as the writer does.
  for (const char* pragma : {"PRAGMA cache_size;", "PRAGMA mmap_size;", "PRAGMA busy_timeout;"}) {
    SCOPED_TRACE(pragma);
    // Both locks are held so that neither connection is in use while its setting is queried. The
    // writer's lock is taken before the reader's.
    auto writerGuard = writer().lock();
    auto readerGuard = reader().lock();
    EXPECT_EQ(reader().query(pragma, {}, rows::firstInt64OrZero),
              writer().query(pragma, {}, rows::firstInt64OrZero));
  }
  repository.reset();
  // Destroying the repository closes both connections.
  EXPECT_EQ(openDescriptorsOf(file), 0);
  // The writer closed last: it folded the log into the file and removed it.
  EXPECT_FALSE(fs::exists(file.string() + "-wal"));
  // Reopening finds all three images, so closing both connections lost nothing.
  SQLiteImageRepositoryV3 again(file);
  EXPECT_EQ(again.searchImages(firstPage()).size(), 3u);
}

TEST(ReadConnectionOpenTest, AReaderThatCannotOpenFailsTheOpenAndLeavesNothingOpen) {
  testing::TemporaryFolder directory;
  const auto file = directory.file(kLibraryDatabaseFileName);
  {
    // Builds a library with one image and closes it, so the failing open below works on an
    // existing file.
    SQLiteImageRepositoryV3 repository(file);
    testing::LibraryImage image{.path = "/lib/a.png"};
    testing::addImage(repository, image);
  }
  {
    testing::FaultyVFS vfs;
    // Only read-only opens fail, so the writer opens and the reader does not.
    vfs.failReadOnlyOpens(true);
    try {
      SQLiteImageRepositoryV3 repository(file);
      // Reached only if the constructor returned without throwing.
      ADD_FAILURE() << "opened without a reader";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), Error::Kind::openFailed);
      // The low byte of SQLite's extended result code is its primary result code.
      EXPECT_EQ(error.sqliteResultCode() & 0xff, SQLITE_CANTOPEN);
    }
    // The writer that had already opened is closed as well, and leaves no log file behind.
    EXPECT_EQ(openDescriptorsOf(file), 0);
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
  }
  // With the faulty VFS out of scope, the same file opens and still holds its image.
  SQLiteImageRepositoryV3 repository(file);
  EXPECT_EQ(repository.searchImages(firstPage()).size(), 1u);
}

// A library of page-sized indexing jobs whose middle pages are then overwritten with junk, as in
// damaged_library_test.cpp; the reader meets the damage first.
TEST(ReadConnectionDamageTest, DamageMetOnTheReaderMarksTheLibrary) {
  const struct {
    const char* name;
    std::function<void(SQLiteConnection&)> meetDamage;
  } cases[] = {
      {"a search",
       [](SQLiteConnection& reader) {
         // The token is never stopped, so any error this case meets comes from the damage and not
         // from cancellation.
         std::stop_source stop;
         reader.performCancellableSearch(stop.get_token(), [&] {
           // Summing every row's length reads every row, so the query reaches the overwritten
           // pages.
           return reader.query("SELECT sum(length(root_paths)) FROM indexing_jobs", {},
                               rows::firstInt64OrZero);
         });
       }},
      {"a read",
       [](SQLiteConnection& reader) {
         reader.performRead([&] {
           return reader.query("SELECT sum(length(root_paths)) FROM indexing_jobs", {},
                               rows::firstInt64OrZero);
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    const auto path = folder.file(kLibraryDatabaseFileName);
    {
      SQLiteImageRepositoryV3 repository(path);
      auto& db = lorvex::testing::connectionOf(repository);
      db.performLockedTransaction([&] {
        // 600 rows of 2000 bytes each spread the table over many pages, so the middle of the file
        // holds table rows.
        for (int i = 0; i < 600; ++i) {
          db.execute(
              "INSERT INTO indexing_jobs (root_paths, status, created_at, updated_at) VALUES (?, ?, 0, 0)",
              {std::string(2000, static_cast<char>('a' + i % 26)), "running"});
        }
      });
    }
    std::string bytes = testing::readFile(path);
    // Half the file size, rounded down to a multiple of 4096. For example, a file of 1,300,000
    // bytes gives 650,000, which rounds down to 647,168.
    const std::size_t start = (bytes.size() / 2) / 4096 * 4096;
    // Overwrites 65,536 bytes from start. Each byte is computed from its offset, so the run does
    // not hold the rows written above.
    for (std::size_t i = start; i < start + 64 * 1024; ++i)
      bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    testing::writeFile(path, bytes);
    {
      SQLiteImageRepositoryV3 repository(path);
      try {
        // The damage is met through the reader connection only; the writer runs no query here.
        c.meetDamage(lorvex::testing::readerOf(repository));
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_EQ(error.sqliteResultCode() & 0xff, SQLITE_CORRUPT);
      }
      // Meeting the damage leaves a "-damaged" file beside the library.
      EXPECT_TRUE(fs::is_regular_file(folder.file(libraryFileName("-damaged"))));
    }
    try {
      SQLiteImageRepositoryV3 again(path);
      ADD_FAILURE() << "a marked library opened";
    } catch (const Error& error) {
      // A marked library is refused at open with the incompatible-schema error for the current
      // schema version.
      EXPECT_EQ(error, Error::incompatibleSchemaVersion(schema::kVersion));
    }
  }
}

// The process is killed (SIGKILL) while one thread indexes image after image on the writer and
// another searches on the reader without pause: the library reopens, the interrupted job resumes
// with what was committed, and indexing the rest completes it. The kill lands after a number of
// committed images the child reports through a pipe, never after a time.
TEST(ReadConnectionKillTest, ALibraryKilledWhileSearchingAndIndexingReopensAndResumes) {
  constexpr int kImages = 40;
  const auto pathOf = [](int i) { return "/lib/" + std::to_string(i) + ".png"; };
  // Kills after the 1st, 9th and 25th committed image of 40.
  for (const int killAfter : {1, 9, 25}) {
    SCOPED_TRACE(killAfter);
    testing::TemporaryFolder directory;
    const auto file = directory.file(kLibraryDatabaseFileName);
    std::int64_t jobID = 0;
    {
      SQLiteImageRepositoryV3 repository(file);
      // The job and its 40 queue items are committed and the repository is closed before fork. The
      // child thus starts from committed state, and no open connection is shared across the fork.
      jobID = repository.startIndexingJob({"/lib"}).id;
      for (int i = 0; i < kImages; ++i) {
        repository.enqueueIndexingQueueItems(jobID, {pathOf(i), 1000, static_cast<double>(i)});
      }
    }
    // The child writes one byte for each completed queue item. The parent counts these bytes to
    // decide when to kill.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      SQLiteImageRepositoryV3 repository(file);
      // Searches without end on the reader and is never joined. The process ends by SIGKILL or by
      // _Exit, which runs no destructors, so the joinable thread never reaches std::thread's
      // destructor.
      std::thread searcher([&] {
        for (;;) repository.searchImages(firstPage());
      });
      while (const auto item = repository.beginNextQueueItem(jobID)) {
        testing::LibraryImage image{
            .path = item->path, .modificationTime = *item->modificationDate, .promptTags = {"cat"}};
        ImageRecord record = testing::recordFor(image);
        record.file.fileSize = 1000;
        repository.upsertRecord(record, jobID);
        repository.completeIndexingQueueItem(jobID, item->id, std::nullopt);
        const char committed = 'x';
        // If the write fails, the child exits with code 3. The parent's read then sees end of file
        // and fails.
        if (::write(pipeEnds[1], &committed, 1) != 1) std::_Exit(3);
      }
      std::_Exit(2);  // never reached: the parent kills first
    }
    ::close(pipeEnds[1]);
    for (int seen = 0; seen < killAfter;) {
      char byte = 0;
      ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1) << "the child ended early";
      ++seen;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeEnds[0]);
    // WIFSIGNALED confirms the child died from the signal and not through one of its _Exit calls.
    ASSERT_TRUE(WIFSIGNALED(status));

    SQLiteImageRepositoryV3 repository(file);
    const auto resumed = repository.resumeInterruptedIndexingJob();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->id, jobID);
    const std::int64_t processed = resumed->progress.processedCount;
    // Each byte was written after its item completed, so at least killAfter items are counted as
    // processed.
    EXPECT_GE(processed, killAfter);
    ImageSearchQuery query;
    query.limit = 1000;
    const auto indexed = static_cast<std::int64_t>(repository.searchImages(query).size());
    // An image whose record committed but whose queue item did not is indexed once more.
    EXPECT_TRUE(indexed == processed || indexed == processed + 1) << indexed << " " << processed;
    int rest = 0;
    // Finishes the remaining queue items in this process, without prompt tags.
    while (const auto item = repository.beginNextQueueItem(jobID)) {
      testing::LibraryImage image{.path = item->path, .modificationTime = *item->modificationDate};
      repository.upsertRecord(testing::recordFor(image), jobID);
      repository.completeIndexingQueueItem(jobID, item->id, std::nullopt);
      ++rest;
    }
    // Every item was processed exactly once, either before the kill or here.
    EXPECT_EQ(processed + rest, kImages);
    EXPECT_EQ(repository.searchImages(query).size(), static_cast<std::size_t>(kImages));
    EXPECT_EQ(repository.completeIndexingJob(jobID).indexedImageCount, kImages);
  }
}

// A clock whose monotonic reading moves by 2 ms at every reading: every locked entry waits 2 ms.
class SteppingClock final : public platform::Clock {
 public:
  double now() const override { return 1'700'000'000.0; }
  // fetch_add returns the value before the add, so successive readings are 0, 2,000,000, 4,000,000
  // ns and so on. Any two consecutive readings are therefore 2 ms apart.
  std::int64_t monotonicNanoseconds() const override { return reading_.fetch_add(2'000'000); }

 private:
  // Mutable so that the const monotonicNanoseconds can advance it. Atomic so that readings from
  // several threads each get a distinct value.
  mutable std::atomic<std::int64_t> reading_{0};
};

TEST(ReadConnectionLockTest, WaitsForTheReadersLockAreMeasuredAndReportedAsTheWritersAre) {
  testing::TemporaryFolder directory;
  SteppingClock clock;
  SQLiteImageRepositoryV3Options options;
  options.clock = &clock;
  SQLiteImageRepositoryV3 repository(directory.file(kLibraryDatabaseFileName), options);
  std::mutex mutex;
  std::vector<platform::SignpostRecord> records;
  // Records are collected under the mutex because they may arrive from the thread that runs the
  // read. The previous sink is restored at the end.
  const auto previous = platform::setSignpostSink([&](const platform::SignpostRecord& record) {
    std::lock_guard guard(mutex);
    records.push_back(record);
  });
  const struct {
    const char* name;
    std::function<void()> read;
  } cases[] = {
      {"a search", [&] { repository.searchImages(firstPage()); }},
      {"a read", [&] { repository.tagSuggestions(std::nullopt, 10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard guard(mutex);
      // Cleared per case, so each case checks only the records its own read produced.
      records.clear();
    }
    // The writer's lock is held throughout: every wait reported comes from the reader's.
    std::thread([&] {
      auto writerGuard = lorvex::testing::connectionOf(repository).lock();
      c.read();
    }).join();
    std::lock_guard guard(mutex);
    ASSERT_FALSE(records.empty());
    for (const auto& record : records) {
      EXPECT_EQ(record.name, "LockWait");
      // Each measured wait spans two consecutive clock readings, that is 2,000,000 ns, which is
      // reported as 2 ms.
      EXPECT_EQ(record.message, "waitMs=2.000000");
    }
  }
  platform::setSignpostSink(previous);
}

}  // namespace
}  // namespace lorvex
