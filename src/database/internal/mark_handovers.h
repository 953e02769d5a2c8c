// The library's side of the mark hand-over rule (database/mark_handover.h): gathering the facts
// about a file a scan writes (its path's record, the records of its bytes, the marks that stood
// aside for their bytes, what the disk holds at their places), and acting on the decision in the
// transaction that writes the file — moving a record to the file's path, copying marks to the
// file's record, setting a record's marks aside or giving them back — so that no kill between two
// commits leaves a file without its marks. Also each record's life (media_files.life): the records
// whose marks a file took over leave the library's tag and model counts until they are seen again.
//
// Each record's life changes only by the transitions database/internal/record_life.h names, which
// also say which of the operations here make each.
//
// Thread safety: every operation runs inside the caller's transaction on the writer connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/internal/prompt_tag_index.h"
#include "database/internal/record_life.h"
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

// Record `mediaFileID`, just gone missing, is one whose marks a copy of its bytes may take at the end
// of the scan (gone_media_files), when it has marks.
void noteGoneWithMarks(SQLiteConnection& connection, std::int64_t mediaFileID);

// Puts the marks of record `mediaFileID` in waiting_marks under `lastPath`, with what tells their
// bytes (content, identity, time, the content the delete mark was given on) and the concepts it
// was assigned to by hand. Nothing for a record without marks. The new row's id, if one was
// written. The record itself is left as it is. It reads only the columns of every form it meets:
// the conversion of an earlier library calls it on that library's records.
std::optional<std::int64_t> putMarksToWait(SQLiteConnection& connection, std::int64_t mediaFileID,
                                           const std::string& lastPath);

// The file identity column holds the identity as text; an identity of an earlier library reads as
// none.
std::optional<std::string> fileIdentityText(const std::optional<std::uint64_t>& identity);
std::optional<std::uint64_t> fileIdentityFromText(const std::optional<std::string>& text);
// An SQL expression over a media_files row: IndexedImageFileState::marksAwaitIdentity.
extern const std::string_view kMarksAwaitIdentity;

// The file system the file was read on, as media_files.file_system_id holds it.
std::optional<std::int64_t> fileSystemIDOf(const ImageFileInfo& file);

// The path a record whose marks stepped aside had, from the path an earlier version gave such a
// record ("/lib//7/a.png" for record 7 of "/lib/a.png": no file has two slashes in a row); any
// other path as it is.
std::string pathBeforeSteppingAside(std::string_view path);

class MarkHandovers {
 public:
  MarkHandovers(SQLiteConnection& connection, ThumbnailJobs& thumbnails)
      : connection_(connection), thumbnails_(thumbnails) {}

  // The decision for a file about to be written, and the record at its path as it was.
  struct Prepared {
    MarkHandover handover;
    std::optional<MarkHolder> own;
    double bornAt = 0;  // when the file appeared (MarkHandoverFacts::bornAt)
  };
  // Before the file's rows are written: gathers, decides, and moves a record to the file's path
  // (or sets the path's record's marks aside) when the decision says so. Kind::later: nothing may be
  // written for the file now (its path is in `following.later`).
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

  // The record's file was found at its path, the record being of `life` until now: one seen gone
  // is live again (back in the counts, when a file had taken over its marks), and an image the
  // program had moved to the Trash is kept after all (put back).
  void seenAgain(std::int64_t mediaFileID, MarkHolder::Life life);

 private:
  struct Stored;
  std::vector<Stored> storedWhere(const std::string& where, const SQLiteV3Bindings& bindings);
  std::vector<MarkHolder> asideWhere(const std::string& where, const SQLiteV3Bindings& bindings);
  MarkHolder::Place placeOf(const Stored& stored, const MarkFollowing& following) const;
  void move(std::int64_t moverID, const ImageFileInfo& file, MarkFollowing& following);
  void followFolder(const std::string& from, const std::string& to, MarkFollowing& following);
  void setAside(const MarkHolder& own);
  void takeBack(std::int64_t asideID, std::int64_t mediaFileID);
  void copyMarks(const MarkHandover& handover, const std::string& path, std::int64_t mediaFileID,
                 MarkFollowing& following);
  void handOn(std::int64_t mediaFileID);
  // The image of the marks waiting as `waitingID`, or of record `giverID`, is the image of record
  // `mediaFileID` from now on (image_ids::forward): its marks went there whole.
  void forwardWaitingImage(std::int64_t waitingID, std::int64_t mediaFileID);
  void forwardImageOfRecord(std::int64_t giverID, std::int64_t mediaFileID);

  SQLiteConnection& connection_;
  ThumbnailJobs& thumbnails_;
};

}  // namespace lorvex
