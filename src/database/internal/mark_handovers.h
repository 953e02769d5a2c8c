// The library's side of the mark hand-over rule (database/mark_handover.h): gathering the facts
// about a file a scan writes (its path's record, the records of its bytes, what the disk holds at
// their places), and acting on the decision in the transaction that writes the file — moving a
// record to the file's path, or copying marks to the file's record — so that no kill between two
// commits leaves a file without its marks. Also the records whose marks a file took over: they
// leave the library's tag and model counts until they are seen again.
//
// Thread safety: every operation runs inside the caller's transaction on the writer connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/internal/prompt_tag_index.h"
#include "database/internal/sqlite_connection.h"
#include "database/library_store_protocols.h"
#include "database/mark_handover.h"
#include "model/image_record.h"

namespace lorvex {

class ThumbnailJobs;

// What an image adds to the library's counts: its tags and its models.
struct CountedProjection {
  TagSourceMasks tagMasks;
  std::vector<std::int64_t> modelIDs;
};
CountedProjection readCountedProjection(SQLiteConnection& connection, std::int64_t mediaFileID);
// Moves the image's tags and models into the counts (`sign` +1) or out of them (-1).
void moveCounts(SQLiteConnection& connection, std::int64_t mediaFileID, int sign);

// The file identity column holds the identity as text; an identity of an earlier library reads as
// none.
std::optional<std::string> fileIdentityText(const std::optional<std::uint64_t>& identity);
std::optional<std::uint64_t> fileIdentityFromText(const std::optional<std::string>& text);
// An SQL expression over a media_files row: IndexedImageFileState::marksAwaitIdentity.
extern const std::string_view kMarksAwaitIdentity;

class MarkHandovers {
 public:
  MarkHandovers(SQLiteConnection& connection, ThumbnailJobs& thumbnails)
      : connection_(connection), thumbnails_(thumbnails) {}

  // The decision for a file about to be written, and the record at its path as it was.
  struct Prepared {
    MarkHandover handover;
    std::optional<MarkHolder> own;
  };
  // Before the file's rows are written: gathers, decides, and moves a record to the file's path
  // when the decision says so. Kind::later: nothing may be written for the file now (its path is
  // in `following.later`).
  // `ownOnly`: the file's own record alone is looked at (a write without a scan's view of the disk).
  Prepared prepare(const ImageFileInfo& file, const std::string& contentSHA256, MarkFollowing& following,
                   bool ownOnly = false);
  // After the file's rows are written, `mediaFileID` being its record: copies the marks the
  // decision gives it, or remembers the file the path's record stood for before.
  void complete(const Prepared& prepared, const std::string& path, std::int64_t mediaFileID,
                MarkFollowing& following);

  // Records that just went missing: another name of the same file that stays (a hard link), or a
  // copy of its bytes that came after its marks, takes the marks of each.
  void followGone(const std::vector<std::int64_t>& goneIDs, const MarkFollowing& following = {});
  // A file found at its record's path as the library holds it: a record the program had moved to
  // the Trash is kept after all.
  void backInPlace(std::int64_t mediaFileID);

  // Whether the record's counts are out of the library's (a file took over its marks).
  bool isTakenOver(std::int64_t mediaFileID);
  // The record stands for a file again (seen, or written): it is no longer taken over, and counts
  // again unless `countsAfresh` (a projection written now counts its rows itself).
  void standsAgain(std::int64_t mediaFileID, bool countsAfresh = false);
  // A file took over the record's marks: it hands nothing more and leaves the counts.
  void takeOver(std::int64_t mediaFileID);

 private:
  struct Stored;
  std::vector<Stored> storedWhere(const std::string& where, const SQLiteV3Bindings& bindings);
  MarkHolder::Place placeOf(const Stored& stored, const MarkFollowing& following) const;
  void move(std::int64_t moverID, const ImageFileInfo& file, MarkFollowing& following);
  void setAside(const MarkHolder& own);
  void copyMarks(const MarkHandover& handover, const std::string& path, std::int64_t mediaFileID,
                 MarkFollowing& following);

  SQLiteConnection& connection_;
  ThumbnailJobs& thumbnails_;
};

}  // namespace lorvex
