// Equality against identity of the records that lists and selections key by one field.
#include <gtest/gtest.h>

#include "model/image_drag_payload.h"
#include "model/image_record.h"
#include "model/indexing_job.h"
#include "model/registered_folder.h"
#include "model/scan_diagnostic_context.h"
#include "model/thumbnail_job.h"

namespace lorvex {
namespace {

// Every call builds the same record, with a fractional modification date and review state set to
// not favorite, not a delete candidate and no notes, so the equality check at the end of the next
// test can hold.
ImageRecord sampleRecord() {
  ImageRecord record;
  record.file = {"/library/a.png", 1234, 1'700'000'000.25};
  record.metadata.prompt = "cat";
  record.promptTags = {"cat", "dog"};
  record.reviewState = {false, false, std::nullopt};
  return record;
}

// Each change alters one field of a fresh copy and must make the copy unequal while leaving id()
// alone, so id() depends on none of these fields, not even the file path; only the imageID change
// below moves it.
TEST(LibraryRecordsTest, ImageRecordEqualityIsMemberwiseWhileIdentityIsTheImage) {
  const ImageRecord base = sampleRecord();
  struct Change {
    const char* name;
    void (*apply)(ImageRecord&);
  };
  // Cases that a looser comparison would let through: an empty note against none, tags in another
  // order, a date only 0.0001 seconds later (no rounding to milliseconds), and a prompt with a
  // trailing space.
  const Change changes[] = {
      {"favorite", [](ImageRecord& r) { r.reviewState.favorite = true; }},
      {"delete candidate", [](ImageRecord& r) { r.reviewState.deleteCandidate = true; }},
      {"empty note against none", [](ImageRecord& r) { r.reviewState.notes = ""; }},
      {"tag order",
       [](ImageRecord& r) {
         r.promptTags = {"dog", "cat"};
       }},
      {"date below a millisecond", [](ImageRecord& r) { r.file.modificationDate += 0.0001; }},
      {"size", [](ImageRecord& r) { r.file.fileSize = 0; }},
      {"metadata", [](ImageRecord& r) { r.metadata.prompt = "cat "; }},
      {"thumbnail", [](ImageRecord& r) { r.thumbnailPath = "/thumbs/x.jpg"; }},
      {"hash", [](ImageRecord& r) { r.contentSHA256 = std::string(64, '0'); }},
      {"missing", [](ImageRecord& r) { r.isMissing = true; }},
      {"moved", [](ImageRecord& r) { r.file.path = "/library/b.png"; }},
  };
  for (const Change& change : changes) {
    // Copy the base for each change so that changes never add up and each name points to exactly
    // one difference.
    ImageRecord changed = base;
    change.apply(changed);
    EXPECT_NE(changed, base) << change.name;
    EXPECT_EQ(changed.id(), base.id()) << change.name;
  }
  ImageRecord another = base;
  another.imageID = base.imageID + 1;
  EXPECT_NE(another.id(), base.id());
  // A second record built by sampleRecord() still equals base, so the test changes nothing shared
  // between records.
  EXPECT_EQ(sampleRecord(), base);
}

TEST(LibraryRecordsTest, UnprojectedStateNeverEqualsTheCurrentRevision) {
  const ImageFileInfo file{"/library/a.png", 10, 5.0};
  // The two states differ only in their revision, and a state at revision 0 must never equal one
  // at the current revision.
  EXPECT_NE((IndexedImageFileState{file, 0}), (IndexedImageFileState{file, kMetadataProjectionRevision}));
  EXPECT_EQ((IndexedImageFileState{file, kMetadataProjectionRevision}),
            (IndexedImageFileState{file, kMetadataProjectionRevision}));
}

// In each pair below, an absent optional and a zero or filled value must compare unequal: a file
// size, a current path and a change event id.
TEST(LibraryRecordsTest, AbsentOptionalsDifferFromZeroValues) {
  IndexingQueueItem unrecorded{1, 1, "/a.png", std::nullopt, std::nullopt, IndexingQueueItemStatus::pending,
                               {}};
  IndexingQueueItem zeroSize = unrecorded;
  zeroSize.fileSize = 0;
  EXPECT_NE(unrecorded, zeroSize);

  ImageLibraryIndexingProgress betweenFiles{ImageLibraryIndexingPhase::indexing, 1, 2, 1, 0, std::nullopt};
  ImageLibraryIndexingProgress onFile = betweenFiles;
  onFile.currentPath = "/a.png";
  EXPECT_NE(betweenFiles, onFile);

  RegisteredFolderChangeBatch noEvent{{"/a"}, std::nullopt, false};
  RegisteredFolderChangeBatch eventZero{{"/a"}, 0, false};
  EXPECT_NE(noEvent, eventZero);

  const ImageLibraryScanDiagnosticContext fullScan{
      ImageLibraryScanDiagnosticSource::backgroundFullScan, {"/lib"}, std::nullopt, 1.5};
  // A full scan context built with no changed-path count keeps it absent rather than giving it a
  // zero.
  EXPECT_FALSE(fullScan.changedPathCount.has_value());
}

TEST(LibraryRecordsTest, FolderSummaryIdentityIsThePath) {
  const RegisteredFolderSummary a{"/lib",       "lib",       RegisteredFolderAccessState::available, 10, 0,
                                  std::nullopt, std::nullopt};
  RegisteredFolderSummary b = a;
  b.indexedImageCount = 11;
  // Changing only the indexed image count makes the summaries unequal, but id() still matches
  // because it follows the path.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id(), b.id());
}

TEST(LibraryRecordsTest, ThumbnailRetryDelayDoublesUpToItsCeiling) {
  struct Case {
    std::int64_t retryCount;
    double delay;
  };
  // Each retry doubles the delay from 60: 1 gives 120, 2 gives 240, up to 5, which gives 1920, the
  // ceiling. Negative counts give the base delay, and INT64_MAX still gives 1920 with no overflow
  // in the doubling.
  const Case cases[] = {{-5, 60}, {0, 60},   {1, 120},  {2, 240},     {3, 480},
                        {4, 960}, {5, 1920}, {6, 1920}, {1000, 1920}, {INT64_MAX, 1920}};
  for (const Case& c : cases) EXPECT_EQ(thumbnailRetryDelay(c.retryCount), c.delay) << c.retryCount;
}

TEST(LibraryRecordsTest, EmptySummariesEqualZeroValuesAndAreShared) {
  EXPECT_EQ(ThumbnailJobRunSummary::empty(), (ThumbnailJobRunSummary{0, 0, 0, {}}));
  // empty() returns a reference to one shared object, so two calls give the same address.
  EXPECT_EQ(&ThumbnailJobRunSummary::empty(), &ThumbnailJobRunSummary::empty());
  EXPECT_EQ(ThumbnailCacheSweepSummary::empty(), (ThumbnailCacheSweepSummary{0, {}, 0, 0}));
  EXPECT_NE(ThumbnailJobRunSummary::empty(), (ThumbnailJobRunSummary{1, 0, 1, {}}));
}

TEST(LibraryRecordsTest, DragPayloadsCompareByLocation) {
  EXPECT_EQ(ImageDragPayload{"/a.png"}, ImageDragPayload{"/a.png"});
  // Locations are compared exactly, so a path that differs only in letter case is another payload.
  EXPECT_NE(ImageDragPayload{"/a.png"}, ImageDragPayload{"/A.png"});
}

}  // namespace
}  // namespace lorvex
