// The repository's batched queue operations against the per-item ones they stand for: queueing
// discovered files, claiming order, states over more paths than one statement takes, counters
// from any earlier state of an item, and the write-ahead log checkpoint after every 500th
// processed item; new images projected together against the same images projected one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "database/internal/row_mappers.h"
#include "database/support/repository_connection.h"
#include "platform/clock.h"
#include "services/indexing/scanner_test_library.h"
#include "support/library_file_name.h"

namespace lorvex {
namespace {

using lorvex::testing::libraryFileName;

using testing::ScannerTestLibrary;

// Gathers the items' paths in the order given, so two claim sequences can be compared by order
// alone.
std::vector<std::string> paths(const std::vector<IndexingQueueItem>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item.path);
  return result;
}

// Queues the same files, with ties in time, for a new job.
std::int64_t jobWithFiles(SQLiteImageRepositoryV3& store, int count) {
  // Each call makes a new job over /photos, so two calls queue the same paths under different ids.
  // File i is named by i % 7 and then i, so path order differs from queueing order. Its size is 10
  // + i and its time is 1000 + i % 4, so items 0, 4 and 8 all tie at 1000.0.
  const auto job = store.startIndexingJob({"/photos"});
  for (int i = 0; i < count; ++i) {
    // Queued one file per call with the single-item operation, so the batch tests compare against
    // this baseline.
    store.enqueueIndexingQueueItems(
        job.id,
        {"/photos/" + std::to_string(i % 7) + "-" + std::to_string(i) + ".png", 10 + i, 1000.0 + i % 4});
  }
  return job.id;
}

// The rows a queueing batch can touch, as text with the photo folder's path taken out: the newest
// job's queue, every job's counts, and the files.
std::vector<std::string> queueingRows(ScannerTestLibrary& library) {
  std::vector<std::string> rows;
  // Holds the connection's lock across all four queries, so they read the database with no other
  // write in between.
  lorvex::testing::connectionOf(*library.repository).withLock([&] {
    const auto collect = [&](const std::string& sql, int columns) {
      // Each row becomes one string, with every column prefixed by "|" and NULL written as "null".
      // The callback reads the rows itself.
      lorvex::testing::connectionOf(*library.repository).query(sql, {}, [&](SQLiteRows& result) {
        while (result.next()) {
          std::string row;
          for (int column = 0; column < columns; ++column)
            row += "|" + (result.isNull(column) ? std::string("null") : result.text(column));
          // Each library lives in its own temporary folder, so every copy of the root is swapped
          // for "<root>" to let rows from two libraries compare equal. The search starts again
          // from the front after each replacement.
          for (std::size_t at = row.find(library.root()); at != std::string::npos;
               at = row.find(library.root()))
            row.replace(at, library.root().size(), "<root>");
          rows.push_back(row);
        }
        return 0;
      });
    };
    // Times are printed with six decimals, so 1000.0 reads "1000.000000" in both runs and the
    // texts compare on their values alone.
    collect(
        "SELECT path, status, failure_message, file_size, printf('%.6f', modification_time) FROM "
        "indexing_queue_items WHERE job_id = (SELECT MAX(id) FROM indexing_jobs) ORDER BY path",
        5);
    collect(
        "SELECT total_count, processed_count, indexed_count, failed_count, current_path FROM indexing_jobs "
        "ORDER BY id",
        5);
    collect(
        "SELECT absolute_path, file_size, printf('%.6f', modification_time), missing, content_sha256, "
        "last_seen_indexing_job_id FROM media_files ORDER BY absolute_path",
        6);
    collect(
        "SELECT m.absolute_path, p.thumbnail_key FROM image_properties p JOIN media_files m ON m.id = "
        "p.media_file_id ORDER BY m.absolute_path",
        2);
  });
  return rows;
}

// The unchanged-file predicate for batch queueing. It holds only when a stored state exists, the
// sizes match, and the times differ by under 0.001 s. For example, h.png moved by 0.0004 s passes,
// while c.png moved by 5 s fails.
bool sameSizeAndNearTime(const std::optional<IndexedImageFileState>& stored, const ImageFileInfo& file) {
  return stored && stored->fileInfo.fileSize == file.fileSize &&
         std::abs(stored->fileInfo.modificationDate - file.modificationDate) < 0.001;
}

// Queues nine files, including one given twice and one under an unstandardized path, into a job
// that already has completed, failed and walk-failed items. It does this once with single calls
// and once with one batch, then expects the same progress, completions and rows.
TEST(LibraryIndexingBatchesTest, QueueingTogetherCountsAsQueueingAndCompletingOneAfterAnother) {
  // What one way of queueing yields: progress after each file, the completion each file got (if
  // any), and the resulting rows.
  struct Run {
    std::vector<ImageLibraryIndexingProgress> progress;
    std::vector<std::optional<ImageLibraryIndexingProgress>> completions;
    std::vector<std::string> rows;
  };
  std::vector<Run> runs;
  // Each pass uses a fresh library built the same way, so the only difference between the two runs
  // is how the files are queued.
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "together" : "one after another");
    ScannerTestLibrary library;
    auto& store = library.store;
    // Each PNG is dated 10 s after the one before, since the time is advanced before use. a.png
    // gets 1'700'000'010.25, b.png 1'700'000'020.25, and so on.
    double time = 1'700'000'000.25;
    for (const char* name : {"a", "b", "c", "d", "f", "g", "h"})
      library.writePNG(std::string(name) + ".png", "a cat", time += 10);
    // The scan stores all seven files, so each has an indexed state for the predicate and for the
    // `file` helper to read.
    library.scanner().scan({library.root()}, {}, {});
    lorvex::testing::connectionOf(*library.repository).withLock([&] {
      auto& connection = lorvex::testing::connectionOf(*library.repository);
      // Marks g.png's stored file missing, so the queued copy has to bring it back as present.
      connection.execute("UPDATE media_files SET life = 'missing' WHERE absolute_path = ?",
                         {library.photo("g.png")});
      // Gives every stored image a thumbnail key made from its media file id, so the rows show
      // whose key a completion removes.
      connection.execute("UPDATE image_properties SET thumbnail_key = 'key-' || media_file_id");
    });
    // Dereferences the stored state, so it may only be called for files the scan stored.
    const auto stored = [&](const std::string& name) { return *store.indexedFileState(library.photo(name)); };
    const auto file = [&](const std::string& name) { return stored(name).fileInfo; };

    // A job whose queue already holds items in every state a file can meet.
    const auto job = store.startIndexingJob({library.root()});
    // b and c are queued and both claimed. The first claimed item is completed and the second
    // failed, and d gets a walk failure, so the queue holds each earlier state.
    for (const char* name : {"b.png", "c.png"}) store.enqueueIndexingQueueItems(job.id, file(name));
    const auto claimed = store.beginNextQueueItems(job.id, 2);
    ASSERT_EQ(claimed.size(), 2u);
    store.completeIndexingQueueItem(job.id, claimed[0].id, std::nullopt);
    store.failIndexingQueueItem(job.id, claimed[1].id, "disk full");
    store.recordDiscoveryFailure(job.id, library.photo("d.png"), "Permission denied");

    // Moving c by 5 s makes it differ both from the queued copy and from the stored file.
    ImageFileInfo changedC = file("c.png");
    changedC.modificationDate += 5;
    // 0.0004 s stays inside sameSizeAndNearTime's 0.001 s tolerance, so h counts as unchanged.
    ImageFileInfo nearH = file("h.png");
    nearH.modificationDate += 0.0004;
    // Points at f through "sub/..", with a size one larger than stored.
    ImageFileInfo otherF = file("f.png");
    otherF.path = library.photo("sub/../f.png");  // not standardized: the same item
    otherF.fileSize += 1;
    const std::vector<ImageFileInfo> files{
        file("a.png"),                         // new to the job, held unchanged: completed
        file("b.png"),                         // queued as it is: left alone
        changedC,                              // changed since queued and since stored: pending
        file("d.png"),                         // after a walk failure, held unchanged: completed
        {library.photo("e.png"), 10, 1000.0},  // not in the library: pending
        file("f.png"),                         // given twice: queued twice, completed by neither
        file("g.png"),                         // stored as missing: completed, present again
        otherF,
        nearH,  // within the tolerance: completed, loses its thumbnail key
    };

    Run run;
    // The batch answers once per file, in the order given, with the progress after that file and
    // the completion it received, if any.
    if (together) {
      for (auto& answer : store.enqueueIndexingQueueItemBatch(job.id, files, sameSizeAndNearTime)) {
        run.progress.push_back(answer.progress);
        run.completions.push_back(answer.completion);
      }
    } else {
      // Marks which files the single path completes by hand: a, d, g and h, at indices 0, 3, 6 and
      // 8, matching the list's notes.
      const std::vector<bool> completes{true, false, false, true, false, false, true, false, true};
      // All files are queued first, and progress is read after each one, as the batch reports it.
      for (const auto& each : files) {
        store.enqueueIndexingQueueItems(job.id, each);
        run.progress.push_back(store.indexingJob(job.id).progress);
      }
      // Completions come after all files are queued; a file that is not completed gets an empty
      // completion, like the batch's answer.
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (!completes[i]) {
          run.completions.emplace_back();
          continue;
        }
        // The queue item's id is looked up by job and path, since the single queueing call does
        // not return it.
        const auto item = lorvex::testing::connectionOf(*library.repository).withLock([&] {
          return lorvex::testing::connectionOf(*library.repository)
              .query("SELECT id FROM indexing_queue_items WHERE job_id = ? AND path = ?",
                     {job.id, files[i].path}, rows::firstInt64);
        });
        // The stored file is marked observed for this job before its item is completed.
        store.markObserved(files[i], job.id);
        run.completions.emplace_back(store.completeIndexingQueueItem(job.id, *item, std::nullopt));
      }
    }
    run.rows = queueingRows(library);
    runs.push_back(std::move(run));
  }
  // The two runs must agree on progress after every file, on each completion, and on every row
  // they touched.
  EXPECT_EQ(runs[0].progress, runs[1].progress);
  EXPECT_EQ(runs[0].completions, runs[1].completions);
  EXPECT_EQ(runs[0].rows, runs[1].rows);
}

// A batch that throws must leave every row as it was, whether the error comes from the repository
// or from the predicate.
TEST(LibraryIndexingBatchesTest, AQueueingBatchThatFailsQueuesNothing) {
  ScannerTestLibrary library;
  auto& store = library.store;
  const auto job = store.startIndexingJob({"/photos"});
  const std::vector<ImageFileInfo> files{{"/photos/a.png", 1, 1}, {"/photos/b.png", 2, 2}};
  // Snapshot taken before both failed calls, to compare against afterwards.
  const auto before = queueingRows(library);
  // job.id + 1 names no job, so the repository throws its own error type.
  EXPECT_THROW(store.enqueueIndexingQueueItemBatch(job.id + 1, files, sameSizeAndNearTime),
               SQLiteImageRepositoryV3Error);
  // The predicate throws on its first question, and its exception reaches the caller unchanged.
  EXPECT_THROW(store.enqueueIndexingQueueItemBatch(
                   job.id, files,
                   [](const std::optional<IndexedImageFileState>&, const ImageFileInfo&) -> bool {
                     throw std::runtime_error("no answer");
                   }),
               std::runtime_error);
  EXPECT_EQ(queueingRows(library), before);
}

// Claims thirty items with one call of 11 and then one of 100, and expects the same order and
// states as claiming them one at a time.
TEST(LibraryIndexingBatchesTest, ABurstIsClaimedInTheOrderOfSingleClaims) {
  ScannerTestLibrary library;
  auto& store = library.store;
  // Drains the first job one item at a time; this order is the reference.
  const std::int64_t single = jobWithFiles(store, 30);
  std::vector<IndexingQueueItem> oneByOne;
  while (auto item = store.beginNextQueueItem(single)) oneByOne.push_back(*item);

  const std::int64_t batched = jobWithFiles(store, 30);
  // Claims the first 11 of 30.
  auto claimed = store.beginNextQueueItems(batched, 11);
  ASSERT_EQ(claimed.size(), 11u);
  // After a burst, the job's current path is the first item claimed.
  EXPECT_EQ(store.indexingJob(batched).progress.currentPath, claimed.front().path);
  // Asking for 100 when 19 remain returns just the 19.
  const auto rest = store.beginNextQueueItems(batched, 100);
  claimed.insert(claimed.end(), rest.begin(), rest.end());
  // The second job's ids differ, so the two jobs are compared by path order.
  EXPECT_EQ(paths(claimed), paths(oneByOne));
  // A drained job gives an empty burst rather than throwing.
  EXPECT_TRUE(store.beginNextQueueItems(batched, 5).empty());
  for (const auto& item : claimed) {
    EXPECT_EQ(item.status, IndexingQueueItemStatus::processing);
    // Each claimed item is already processing, and reads back from the repository equal to what
    // the burst returned.
    EXPECT_EQ(library.repository->indexingQueueItem(item.id, batched), item);
  }
}

// Asks for 902 states in one call and expects each, in the order asked, to equal the single lookup
// of the same path.
TEST(LibraryIndexingBatchesTest, StatesComeInTheOrderAskedAcrossStatements) {
  ScannerTestLibrary library;
  std::vector<std::string> stored;
  for (int i = 0; i < 5; ++i) stored.push_back(library.writePNG("s" + std::to_string(i) + ".png"));
  library.scanner().scan({library.root()}, {}, {});

  std::vector<std::string> asked;
  // Stored files sit at i = 7, 207, 407, 607 and 807, where i % 200 == 7. They are spread through
  // the 900 paths, and every other path names no file.
  for (int i = 0; i < 900; ++i) {
    asked.push_back(i % 200 == 7 ? stored[static_cast<std::size_t>(i / 200)]
                                 : library.photo("none-" + std::to_string(i)));
  }
  // The trailing slash is another spelling of stored[4], found all the same, as the comment says.
  asked.push_back(stored[4] + "/");  // not standardized as stored: found all the same
  // A repeat of stored[0]; the result still keeps one entry per path asked.
  asked.push_back(stored[0]);
  const auto states = library.store.indexedFileStates(asked);
  ASSERT_EQ(states.size(), asked.size());
  int found = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(states[i], library.store.indexedFileState(asked[i])) << asked[i];
    found += states[i].has_value() ? 1 : 0;
  }
  // 5 spread through the list, plus the slashed path, plus the repeat, makes 7.
  EXPECT_EQ(found, 7);
}

// Both jobs share one library and the same paths, so the second job's items meet files the first
// job already completed.
TEST(LibraryIndexingBatchesTest, CompletingTogetherCountsAsCompletingOneAfterAnother) {
  // Items in every state a completion can find them in, completed singly in one job and together
  // in another: the same progress after each.
  ScannerTestLibrary library;
  auto& store = library.store;
  std::vector<std::vector<ImageLibraryIndexingProgress>> results;
  for (const bool together : {false, true}) {
    const std::int64_t job = jobWithFiles(store, 8);
    std::vector<IndexingQueueItem> items;
    while (auto item = store.beginNextQueueItem(job)) items.push_back(*item);
    // Item 1 is completed, item 2 is completed with a thumbnail message, and item 3 is failed. All
    // eight are then completed, so some items are completed twice or after failing.
    store.completeIndexingQueueItem(job, items[1].id, std::nullopt);
    store.completeIndexingQueueItem(job, items[2].id, std::string("Unable to write thumbnail: x"));
    store.failIndexingQueueItem(job, items[3].id, "disk full");
    std::vector<ImageLibraryIndexingProgress> progress;
    if (together) {
      std::vector<UnchangedQueueItem> unchanged;
      // Each unchanged item carries the size and time the queue holds. jobWithFiles set both, so
      // dereferencing them is sound here.
      for (const auto& item : items)
        unchanged.push_back({item.id, {item.path, *item.fileSize, *item.modificationDate}});
      // The batch returns one progress per item completed, in the order given.
      progress = store.completeUnchangedQueueItems(job, unchanged);
    } else {
      for (const auto& item : items)
        progress.push_back(store.completeIndexingQueueItem(job, item.id, std::nullopt));
    }
    // The last progress returned matches what the job stores.
    EXPECT_EQ(progress.back(), store.indexingJob(job).progress);
    results.push_back(progress);
  }
  EXPECT_EQ(results[0], results[1]);
}

// Feeds 1100 unchanged items and expects each call to stop after the 500th processed item with the
// write-ahead log emptied, and the next call to continue the counts.
TEST(LibraryIndexingBatchesTest, ABatchEndsAtEvery500thProcessedItemWithTheLogCheckpointed) {
  ScannerTestLibrary library;
  auto& store = library.store;
  // The write-ahead log file beside the library database, measured after each call.
  const std::filesystem::path wal = library.libraryFolder.path() / libraryFileName("-wal");
  const std::int64_t job = jobWithFiles(store, 1100);
  std::vector<UnchangedQueueItem> unchanged;
  // Claims all 1100 items in one burst.
  for (const auto& item : store.beginNextQueueItems(job, 1100)) {
    unchanged.push_back({item.id, {item.path, *item.fileSize, *item.modificationDate}});
  }
  ASSERT_EQ(unchanged.size(), 1100u);

  // An item that is not the job's: nothing of the batch is written.
  auto foreign = unchanged;
  // Item 999'999 is not the job's. Placing it at position 3 checks that even the three items ahead
  // of it are not written.
  foreign.insert(foreign.begin() + 3, UnchangedQueueItem{999'999, {"/photos/x.png", 1, 1}});
  EXPECT_THROW(store.completeUnchangedQueueItems(job, foreign), SQLiteImageRepositoryV3Error);
  EXPECT_EQ(store.indexingJob(job).progress.processedCount, 0);

  std::size_t done = 0;
  std::vector<std::size_t> batches;
  // Each call gets every item not yet done. The loop advances by however many progress entries
  // came back.
  while (done < unchanged.size()) {
    const std::vector<UnchangedQueueItem> rest(unchanged.begin() + static_cast<std::ptrdiff_t>(done),
                                               unchanged.end());
    const auto progress = store.completeUnchangedQueueItems(job, rest);
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 0; i < progress.size(); ++i) {
      // Counts continue from earlier calls. For example, the first item of the second call reports
      // 501 processed and 501 indexed, out of 1100.
      EXPECT_EQ(progress[i].processedCount, static_cast<std::int64_t>(done + i + 1));
      EXPECT_EQ(progress[i].indexedCount, static_cast<std::int64_t>(done + i + 1));
      EXPECT_EQ(progress[i].totalCount, 1100);
    }
    done += progress.size();
    batches.push_back(progress.size());
    // After 500 and 1000 items the log file is empty. After 1100, which ends no 500-item batch, it
    // still holds data.
    if (done % 500 == 0) {
      EXPECT_EQ(std::filesystem::file_size(wal), 0u) << "after " << done;
    } else {
      EXPECT_GT(std::filesystem::file_size(wal), 0u) << "after " << done;
    }
  }
  // 1100 items split into 500, then 500, then the last 100.
  EXPECT_EQ(batches, (std::vector<std::size_t>{500, 500, 100}));
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM indexing_queue_items WHERE status = 'indexed'"), 1100);
}

// Every row the projection and a completion move, as text: files, tags and their statistics,
// models and their search rows, texts, the newest job's queue and every job's counts.
std::vector<std::string> projectionRows(ScannerTestLibrary& library) {
  // Each entry pairs a query with the number of columns read from it.
  return testing::textRows(
      *library.repository,
      {
          {"SELECT path, status, failure_message, file_size FROM indexing_queue_items WHERE job_id = "
           "(SELECT MAX(id) FROM indexing_jobs) ORDER BY path",
           4},
          {"SELECT total_count, processed_count, indexed_count, failed_count, current_path FROM "
           "indexing_jobs",
           5},
          {"SELECT absolute_path, file_size, content_sha256, root_id IS NOT NULL, relative_path, missing "
           "FROM "
           "media_files ORDER BY absolute_path",
           6},
          {"SELECT t.normalized_key, t.display_name, s.image_count, s.prompt_image_count, "
           "s.character_image_count "
           "FROM tag_terms t LEFT JOIN tag_term_stats s ON s.tag_term_id = t.id ORDER BY t.normalized_key",
           5},
          {"SELECT m.absolute_path, t.normalized_key, i.source_mask FROM media_tag_index i JOIN media_files "
           "m ON "
           "m.id = i.media_file_id JOIN tag_terms t ON t.id = i.tag_term_id ORDER BY 1, 2",
           3},
          {"SELECT raw_source, image_count, (SELECT COUNT(*) FROM model_search_fts f WHERE f.rowid = "
           "models.id) "
           "FROM models ORDER BY raw_source",
           3},
          // The dictionaries as the last image left them, and what each record points to.
          {"SELECT id, raw_source, provider, display_name, normalized_key, family, version, source_hash "
           "FROM models ORDER BY id",
           8},
          {"SELECT id, code, display_name FROM metadata_providers ORDER BY id", 3},
          {"SELECT id, code, provider_id, display_name FROM metadata_formats ORDER BY id", 4},
          {"SELECT m.absolute_path, r.provider_id, r.format_id FROM generation_records r JOIN media_files m "
           "ON m.id = r.media_file_id ORDER BY 1",
           3},
          {"SELECT c.concept_id, m.absolute_path, c.source_mask FROM concept_image_index c JOIN media_files "
           "m ON m.id = c.media_file_id ORDER BY 1, 2",
           3},
          {"SELECT concept_id, image_count FROM tag_concept_stats ORDER BY 1", 2},
          {"SELECT m.absolute_path, f.prompt, f.tags FROM media_text_fts f JOIN media_files m ON m.id = "
           "f.rowid "
           "ORDER BY 1",
           3},
          // The full-text index itself, not only its stored texts: batches write it last.
          {"SELECT m.absolute_path FROM media_text_fts f JOIN media_files m ON m.id = f.rowid WHERE "
           "media_text_fts MATCH 'cat OR dog OR owl' ORDER BY 1",
           1},
      });
}

// Builds a record dated 1000.0 with one positive prompt segment equal to `prompt`, one primary
// model usage, and a content hash formed from the path.
ImageRecord projectedRecord(const std::string& path, std::int64_t size, const std::string& prompt,
                            std::vector<std::string> tags, const std::string& model) {
  ImageRecord record;
  record.file = {path, size, 1000.0};
  record.metadata.prompt = prompt;
  record.metadata.promptSegments = {{"positive", false, prompt}};
  record.metadata.modelUsages = {{model, std::nullopt, "primary", std::nullopt, std::nullopt}};
  record.promptTags = std::move(tags);
  record.contentSHA256 = "hash-of-" + path;
  return record;
}

// Claims every queued item of a new job over /photos whose files are `records` (queued with size 1,
// so a record of another size reads as a file changed since it was queued).
std::vector<QueueItemProjection> claimedProjections(SQLiteImageRepositoryV3& store, std::int64_t& job,
                                                    const std::vector<ImageRecord>& records) {
  // The new job's id is written back through `job`, for the caller's later calls.
  job = store.startIndexingJob({"/photos"}).id;
  // Every file is queued with size 1 and time 1000.0, whatever the record says.
  for (const auto& record : records) store.enqueueIndexingQueueItems(job, {record.file.path, 1, 1000.0});
  std::vector<QueueItemProjection> projections;
  // Claims as many items as there are records and matches each to its record by path, so
  // projections come out in claim order.
  for (const auto& item : store.beginNextQueueItems(job, records.size())) {
    for (const auto& record : records) {
      if (record.file.path != item.path) continue;
      QueueItemProjection projection;
      projection.itemID = item.id;
      // A record whose size is not 1 is treated as a file changed since it was queued; for
      // example, a.png at 5 and sub/d.png at 7.
      projection.fileChangedSinceQueued = record.file.fileSize != 1;
      projection.record = record;
      // The thumbless file completes with a thumbnail message, like a completion whose thumbnail
      // could not be written.
      if (record.file.path.ends_with("thumbless.png"))
        projection.completionMessage = "Unable to write thumbnail: x";
      projections.push_back(std::move(projection));
    }
  }
  return projections;
}

// The record from a provider and format, its model usage carrying `modelHash`.
ImageRecord fromSource(ImageRecord record, const std::string& providerName, const std::string& formatCode,
                       const std::string& formatName, std::optional<std::string> modelHash = std::nullopt) {
  // The provider code stays "novelai" while its display name varies by call.
  record.metadata.provider = GenerationMetadataProvider{"novelai", providerName};
  record.metadata.format = GenerationMetadataFormat{formatCode, formatName};
  record.metadata.modelUsages.front().hash = std::move(modelHash);
  return record;
}

TEST(LibraryIndexingBatchesTest, ProjectingTogetherEndsAsProjectingAndCompletingOneAfterAnother) {
  // A library holding two images, then a job re-projecting one of them with other tags and
  // model, and new images sharing tags and models: the statistics move by the sum of both kinds.
  // The images of the job (claimed in path order: a, c, sub/d, thumbless) name one provider,
  // format and model with names and hashes that change and change back, and a concept gathers
  // two of the tags: the last image's names stand, and each image points to the same rows.
  const std::vector<ImageRecord> first{
      projectedRecord("/photos/a.png", 1, "cat, sky", {"cat", "sky"}, "modelA"),
      projectedRecord("/photos/b.png", 1, "dog, sky", {"dog", "sky"}, "modelA"),
  };
  // a.png comes back with size 5, so it counts as changed. Its tag "Sky" differs only in case from
  // the stored "sky".
  const std::vector<ImageRecord> second{
      fromSource(projectedRecord("/photos/a.png", 5, "owl", {"owl", "Sky"}, "modelB"), "NovelAI", "png",
                 "PNG text", "h1"),
      fromSource(projectedRecord("/photos/c.png", 1, "cat", {"cat"}, "modelB"), "NovelAI Diffusion", "png",
                 "PNG chunks", "h2"),
      fromSource(projectedRecord("/photos/thumbless.png", 1, "owl, dog", {"owl", "dog"}, "modelB"),
                 "NovelAI Diffusion", "png", "PNG text", "h1"),
      fromSource(projectedRecord("/photos/sub/d.png", 7, "", {}, "modelA"), "NovelAI", "png", "PNG text"),
  };
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<ImageLibraryIndexingProgress>> progress;
  // Each way runs in a fresh library, then the rows and progress of the two runs are compared.
  for (const bool together : {false, true}) {
    ScannerTestLibrary library;
    auto& store = library.store;
    std::vector<ImageLibraryIndexingProgress> reports;
    for (const auto* records : {&first, &second}) {
      // The Pets concept, gathering cat and dog, is created only before the second batch, so the
      // first batch writes no concept rows.
      if (records == &second) {
        const std::int64_t pets = store.createTagConcept("Pets").id;
        store.addTagConceptAlias(pets, "cat");
        store.addTagConceptAlias(pets, "dog");
      }
      std::int64_t job = 0;
      const auto projections = claimedProjections(store, job, *records);
      ASSERT_EQ(projections.size(), records->size());
      // Cleared on each batch, so only the second batch's progress is compared.
      reports.clear();
      if (together) {
        // Hands over every projection in one call, with nothing in the last argument.
        reports = store.projectQueueItems(job, projections, {});
      } else {
        for (const auto& projection : projections) {
          // The single path repeats the batch's steps in order: update the queue item's file info
          // when the file changed, upsert the record, then complete with any message.
          if (projection.fileChangedSinceQueued)
            store.updateQueueItemFileInfo(job, projection.itemID, projection.record.file);
          store.upsertRecord(projection.record, job);
          reports.push_back(
              store.completeIndexingQueueItem(job, projection.itemID, projection.completionMessage));
        }
      }
    }
    rows.push_back(projectionRows(library));
    progress.push_back(reports);
  }
  // Checks that the single path reported once for each of the four images in the second batch.
  ASSERT_EQ(progress[0].size(), second.size());
  EXPECT_EQ(progress[1], progress[0]);
  EXPECT_EQ(rows[1], rows[0]);
}

// Rows under a media file or generation record id that have lost their parent (another program
// deleted it with foreign keys off) are cleared when a batch's new row takes that id, like a single
// projection clears them: whether they lie above the newest id or in a gap the batch reaches by
// replacing the newest record.
TEST(LibraryIndexingBatchesTest, RowsLeftUnderAnIdANewRowTakesAreClearedByABatch) {
  // Each image carries a "steps" parameter, so generation_parameters rows are written and can be
  // left behind.
  const auto image = [](const std::string& name, const std::string& tag) {
    ImageRecord record = projectedRecord("/photos/" + name, 1, tag, {tag}, "modelA");
    record.metadata.generationParameters = {{"steps", 20, std::nullopt, std::nullopt}};
    return record;
  };
  const std::vector<ImageRecord> first{image("a.png", "cat"), image("b.png", "dog")};
  // b.png again (its record is the newest), then new images.
  const std::vector<ImageRecord> second{image("b.png", "owl"), image("c.png", "sky"), image("d.png", "sea")};
  struct Case {
    std::string name;
    std::string leftRows;  // run with foreign keys off after the first batch
  };
  // Three starting states for the second batch: none, orphan rows at ids one and two above the
  // newest media file and record, and the oldest record deleted.
  const Case cases[] = {
      {"nothing left behind", ""},
      {"rows above the newest media file and record",
       "INSERT INTO generation_records (id, media_file_id, is_primary, created_at, updated_at) VALUES "
       "((SELECT MAX(id) + 1 FROM generation_records), (SELECT MAX(id) + 1 FROM media_files), 1, 0, 0);"
       "INSERT INTO media_tag_index VALUES ((SELECT MAX(id) + 1 FROM media_files), 1, 1);"
       "INSERT INTO tag_occurrences (media_file_id, generation_record_id, tag_term_id, source_mask, "
       "source_role, occurrence_index) VALUES ((SELECT MAX(id) + 2 FROM media_files), NULL, 1, 1, "
       "'prompt', 0);"
       "INSERT INTO metadata_payloads (media_file_id, container, payload_key, blob_sha256, encoding, "
       "parse_status, captured_at) VALUES ((SELECT MAX(id) + 1 FROM media_files), 'png', 'left', 'x', "
       "'utf-8', 'parsed', 0);"
       "INSERT INTO prompt_segments (generation_record_id, segment_index, role, content) VALUES "
       "((SELECT MAX(id) + 1 FROM generation_records), 0, 'positive', 'left behind');"
       "INSERT INTO generation_parameters (generation_record_id, key, text_value) VALUES "
       "((SELECT MAX(id) + 2 FROM generation_records), 'left', 'behind');"},
      {"rows of a record deleted below the newest one",
       "DELETE FROM generation_records WHERE id = (SELECT MIN(id) FROM generation_records);"},
  };
  // The rows of the images the second batch writes (a record left without its image shows too).
  const std::vector<std::pair<std::string, int>> rowQueries{
      {"SELECT m.absolute_path, g.is_primary, g.prompt FROM generation_records g LEFT JOIN media_files m ON "
       "m.id = g.media_file_id WHERE m.absolute_path IS NOT '/photos/a.png' ORDER BY 1, 2, 3",
       3},
      {"SELECT m.absolute_path, s.role, s.content FROM prompt_segments s JOIN generation_records g ON g.id = "
       "s.generation_record_id JOIN media_files m ON m.id = g.media_file_id WHERE m.absolute_path IS NOT "
       "'/photos/a.png' ORDER BY 1, 2, 3",
       3},
      {"SELECT m.absolute_path, p.key, p.integer_value, p.text_value FROM generation_parameters p JOIN "
       "generation_records g ON g.id = p.generation_record_id JOIN media_files m ON m.id = g.media_file_id "
       "WHERE m.absolute_path IS NOT '/photos/a.png' ORDER BY 1, 2",
       4},
      {"SELECT m.absolute_path, t.normalized_key FROM media_tag_index i JOIN media_files m ON m.id = "
       "i.media_file_id JOIN tag_terms t ON t.id = i.tag_term_id WHERE m.absolute_path IS NOT "
       "'/photos/a.png' ORDER BY 1, 2",
       2},
      {"SELECT m.absolute_path, t.normalized_key FROM tag_occurrences o JOIN media_files m ON m.id = "
       "o.media_file_id JOIN tag_terms t ON t.id = o.tag_term_id WHERE m.absolute_path IS NOT "
       "'/photos/a.png' ORDER BY 1, 2",
       2},
      {"SELECT m.absolute_path, p.payload_key FROM metadata_payloads p JOIN media_files m ON m.id = "
       "p.media_file_id WHERE m.absolute_path IS NOT '/photos/a.png' ORDER BY 1, 2",
       2},
  };
  // The first case leaves nothing behind, so its rows become the expectation for the other cases.
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScannerTestLibrary library;
    auto& store = library.store;
    std::int64_t job = 0;
    store.projectQueueItems(job, claimedProjections(store, job, first), {});
    if (!c.leftRows.empty()) {
      auto& connection = lorvex::testing::connectionOf(*library.repository);
      connection.withLock([&] {
        // Foreign keys are off only while the leftover rows are written, and back on before the
        // second batch runs.
        connection.executeScript("PRAGMA foreign_keys = OFF;");
        connection.executeScript(c.leftRows);
        connection.executeScript("PRAGMA foreign_keys = ON;");
      });
    }
    ASSERT_EQ(store.projectQueueItems(job, claimedProjections(store, job, second), {}).size(), second.size());
    const auto rows = testing::textRows(*library.repository, rowQueries);
    // Guards against an empty snapshot, which would make the later comparisons pass without
    // checking anything.
    if (expected.empty()) {
      expected = rows;
      ASSERT_FALSE(expected.empty());
    } else {
      EXPECT_EQ(rows, expected);
    }
  }
}

// A clock whose monotonic reading moves by `step` at every reading.
class SteppingClock final : public platform::Clock {
 public:
  // The step is in nanoseconds; a step of 0 keeps the monotonic reading at 0.
  explicit SteppingClock(std::int64_t step) : step_(step) {}
  // Wall time is fixed, so only the monotonic reading moves.
  double now() const override { return 1'700'000'000.0; }
  // Returns the current reading, then advances it by the step. With a 130 ms step, the readings go
  // 0, 130 ms, 260 ms, and so on. The atomic is mutable because the method is const.
  std::int64_t monotonicNanoseconds() const override { return reading_.fetch_add(step_); }

 private:
  const std::int64_t step_;
  mutable std::atomic<std::int64_t> reading_{0};
};

// Four images projected in repeated calls, each given what is left. The test counts how many each
// call writes and checks the counts and model totals at the end.
TEST(LibraryIndexingBatchesTest, ABatchsTransactionEndsForAWaitingWriteOrAfterItsTimeAndTheNextCallGoesOn) {
  const struct {
    const char* name;
    // 130'000'000 ns is 130 ms per reading.
    std::int64_t stepNanoseconds;  // how far the clock moves at each reading
    bool writeWaits;               // another thread waits for the writer while the first image is written
    std::vector<std::size_t> writtenPerCall;
  } cases[] = {
      {"quick writes, nobody waits: one transaction", 0, false, {4}},
      {"each image takes longer than the limit: one each", 130'000'000, false, {1, 1, 1, 1}},
      {"a write waits: the image in hand, then the rest", 0, true, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder folder;
    SteppingClock clock(c.stepNanoseconds);
    SQLiteImageRepositoryV3Options options;
    options.clock = &clock;
    // Set once the store exists; the observer reads it only after it is armed, which happens after
    // that.
    SQLiteConnection* writer = nullptr;
    bool armed = false;
    std::thread waiter;
    // Called with each statement's SQL. It triggers only once after being armed, on the first
    // insert into media_files.
    options.statementObserver = [&](std::string_view sql) {
      if (!armed || !sql.starts_with("INSERT INTO media_files")) return;
      armed = false;
      // The thread asks for the writer's lock, then the observer spins until the connection
      // reports that waiter. This means a write is waiting while the first image is written.
      waiter = std::thread([&] { writer->withLock([] {}); });
      while (writer->lockWaiterCount() == 0) std::this_thread::yield();
    };
    SQLiteImageRepositoryV3 store(folder.path() / kLibraryDatabaseFileName, options);
    writer = &lorvex::testing::connectionOf(store);
    std::int64_t job = 0;
    auto projections = claimedProjections(store, job,
                                          {projectedRecord("/photos/1.png", 1, "cat", {"cat"}, "modelA"),
                                           projectedRecord("/photos/2.png", 1, "dog", {"dog"}, "modelA"),
                                           projectedRecord("/photos/3.png", 1, "owl", {"owl"}, "modelB"),
                                           projectedRecord("/photos/4.png", 1, "bee", {"bee"}, "modelA")});
    ASSERT_EQ(projections.size(), 4u);
    // Armed only after claiming, so only the projection calls can set off the waiter.
    armed = c.writeWaits;
    std::vector<std::size_t> writtenPerCall;
    // Drops the finished projections from the front and calls again with the rest until none
    // remain.
    while (!projections.empty()) {
      const auto finished = store.projectQueueItems(job, projections, {});
      ASSERT_FALSE(finished.empty());
      writtenPerCall.push_back(finished.size());
      projections.erase(projections.begin(),
                        projections.begin() + static_cast<std::ptrdiff_t>(finished.size()));
    }
    // Joins the waiting thread, which can take the lock once the batch lets it go.
    if (waiter.joinable()) waiter.join();
    EXPECT_EQ(writtenPerCall, c.writtenPerCall);
    EXPECT_EQ(store.indexingJob(job).progress.processedCount, 4);
    auto& connection = lorvex::testing::connectionOf(store);
    const std::int64_t modelA = connection.withLock([&] {
      return connection.query("SELECT image_count FROM models WHERE raw_source = 'modelA'", {},
                              rows::firstInt64OrZero);
    });
    // Images 1, 2 and 4 name modelA, so its count is 3 however the calls were split.
    EXPECT_EQ(modelA, 3);
  }
}

// Projects four images, the third of which the database refuses, and checks that the batch ends
// before the refused image with earlier images kept.
TEST(LibraryIndexingBatchesTest,
     AProjectionThatCannotBeWrittenEndsTheBatchAloneAndAFailedBatchWritesNothing) {
  ScannerTestLibrary library;
  auto& store = library.store;
  std::int64_t job = 0;
  auto projections =
      claimedProjections(store, job,
                         {projectedRecord("/photos/1.png", 1, "cat", {"cat"}, "modelA"),
                          projectedRecord("/photos/2.png", 1, "dog", {"dog"}, "modelA"),
                          projectedRecord("/photos/3-refused.png", 1, "owl", {"owl"}, "modelB"),
                          projectedRecord("/photos/4.png", 1, "bee", {"bee"}, "modelA")});
  ASSERT_EQ(projections.size(), 4u);
  // Sorting by path puts the refused image third: 1, 2, 3-refused, 4.
  std::sort(projections.begin(), projections.end(),
            [](const auto& a, const auto& b) { return a.record.file.path < b.record.file.path; });

  // An item that is not the job's fails the whole batch before anything is written.
  auto foreign = projections;
  // The foreign item goes last, yet nothing is written, not even the three valid images ahead of
  // it.
  foreign.push_back(projections.front());
  foreign.back().itemID = 999'999;
  EXPECT_THROW(store.projectQueueItems(job, foreign, {}), SQLiteImageRepositoryV3Error);
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files"), 0);

  auto& connection = lorvex::testing::connectionOf(*library.repository);
  connection.withLock([&] {
    // The temporary trigger aborts any media file insert whose path contains "refused", so the
    // third image cannot be written.
    connection.execute(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON media_files WHEN NEW.absolute_path LIKE '%refused%' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  // Only images 1 and 2 finish; the call reports their progress and does not throw.
  const auto finished = store.projectQueueItems(job, projections, {});
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished.back().processedCount, 2);
  EXPECT_EQ(store.indexingJob(job).progress, finished.back());
  // The refused item's own writes are gone (its tag and model too); the ones before it stay, the
  // ones after it wait.
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM media_files"), 2);
  // Neither the owl tag nor modelB was written by any other image, so their absence shows the
  // refused image's writes were undone.
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM tag_terms WHERE normalized_key = 'owl'"), 0);
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM models WHERE raw_source = 'modelB'"), 0);
  EXPECT_EQ(library.count("SELECT image_count FROM models WHERE raw_source = 'modelA'"), 2);
  // The refused item and item 4 stay claimed, still processing.
  EXPECT_EQ(library.count("SELECT COUNT(*) FROM indexing_queue_items WHERE status = 'processing'"), 2);

  // The caller goes on after the refused item: the first one it gives is written.
  const std::vector<QueueItemProjection> rest{projections[3]};
  EXPECT_EQ(store.projectQueueItems(job, rest, {}).size(), 1u);
  EXPECT_EQ(library.count("SELECT image_count FROM models WHERE raw_source = 'modelA'"), 3);
  // Three processed: items 1, 2 and 4. The refused item stays unprocessed.
  EXPECT_EQ(store.indexingJob(job).progress.processedCount, 3);
}

}  // namespace
}  // namespace lorvex
