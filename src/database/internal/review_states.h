// The user's review flags of images: writing one image's state (favourite, delete candidate and
// notes together, for missing files too) or several images' states in one transaction, and putting back a
// batch of delete-candidate flags when the user undoes a change. A file without a review row has the default
// state.
//
// Thread safety: every operation takes the connection's lock for its whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/internal/sqlite_connection.h"
#include "model/image_record.h"
#include "model/review_state.h"

namespace lorvex {

class ImageProjection;
class LibrarySearch;

// Writes the image's whole review state (the row made when it has none) as a hand-over gives it:
// the marks keep the time they were given, `markedAt`. The caller holds a transaction and keeps
// delete_candidate_contents in step.
void writeReviewStateRow(SQLiteConnection& connection, std::int64_t mediaFileID, const ReviewState& state,
                         std::optional<double> markedAt);

// delete_candidate_contents: the content each delete-candidate mark was given on. The caller holds
// a transaction.
//
// Before a review write that makes the image a delete candidate: unless it is one already, the
// mark is given on the content the library holds for it now; with `fileAtMark`, the library first
// takes that file as the image's (its projection read again at the next scan).
void noteDeleteCandidateContent(SQLiteConnection& connection, std::int64_t mediaFileID,
                                const std::optional<FileAtMark>& fileAtMark = std::nullopt);
// The content the image's delete-candidate mark was given on; the library's content of the image
// for a mark given before that was kept; nothing when neither is known.
std::optional<std::string> deleteCandidateContent(SQLiteConnection& connection, std::string_view path);

class ReviewStates {
 public:
  // Paths per restore statement.
  static constexpr std::size_t kDeleteCandidateRestoreBatchSize = 400;

  ReviewStates(SQLiteConnection& connection, ImageProjection& projection, LibrarySearch& search)
      : connection_(connection), projection_(projection), search_(search) {}

  void updateReviewState(std::string_view path, const ReviewState& state);
  // Every path is resolved before the transaction starts, so an unknown one writes nothing. An
  // entry that names a picked image is written on the record the image is now (image_ids::find),
  // and only while it holds the bytes shown: the file read as its delete mark is given, where the
  // image still is, else the bytes the library read. What became of each entry, in order.
  std::vector<PickedImageWrite> updateReviewStates(const std::vector<ReviewStateUpdate>& updates);
  // Every entry is resolved before the transaction starts: a path entry to its record (an unknown
  // path writes nothing), a picked image to the record it is now (image_ids::find) or to its marks
  // waiting for its bytes (image_ids::findWaiting). A picked image whose file is not at its place
  // is left as it is. Each record is written by its row, once (the first entry naming it). What
  // became of each entry, in order.
  std::vector<RestoredDeleteCandidate> restoreDeleteCandidateStates(
      const std::vector<DeleteCandidateStateRestore>& restores);
  std::vector<std::optional<RecordedImageFile>> filesOfImages(const std::vector<std::int64_t>& imageIDs);

 private:
  SQLiteConnection& connection_;
  ImageProjection& projection_;
  LibrarySearch& search_;
};

}  // namespace lorvex
