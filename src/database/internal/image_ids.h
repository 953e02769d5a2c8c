// The images' lasting ids (media_files.image_id, ImageRecord::imageID): what a person's pick, the
// undo of a marking and every review write name an image by, since a path only says where a file
// is now and a record's row may come to stand for another image (a new file at a gone image's
// path).
//
// An id is issued from a counter that never goes back (image_id_counter), whenever a row starts to
// stand for an image: a new row, or a row a new image takes. A row keeps its id while it stands for
// the same image: moved, renamed, edited, gone missing and back. Where an image's marks went whole
// to another record (its bytes found again elsewhere: moved by a copy and a delete, or its waiting
// marks taken back by its file), image_forwards leads from its id to that record's, in one hop: a
// forward to an image that is forwarded on later is led on with it, so no chain forms however
// often an image's marks move on. Where a new image took the path of an image whose file was gone,
// the marks of the gone image wait for its bytes (waiting_marks), under its id.
//
// Thread safety: every function runs on the writer connection; the caller holds its lock (and a
// transaction, for the writes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/internal/sqlite_connection.h"

namespace lorvex::image_ids {

// The next id.
std::int64_t issue(SQLiteConnection& connection);
// Whether a row has no id yet; gives every such row one (the rows of an earlier form, or of a
// repaired library), above every id issued before.
bool anyMissing(SQLiteConnection& connection);
void assignMissing(SQLiteConnection& connection);
// The row `mediaFileID` stands for another image from now on: it takes a new id, and what the
// library kept for the image it stood for (the bytes its delete mark was given on) goes.
void reissue(SQLiteConnection& connection, std::int64_t mediaFileID);
// The image `imageID` is the image of row `toMediaFileID` from now on (its marks went there whole);
// so is every image forwarded to `imageID` before.
void forward(SQLiteConnection& connection, std::int64_t imageID, std::int64_t toMediaFileID);
// Makes every forward of a library of an earlier form one hop: each leads where its chain led to
// (the first image on it that a record stands for, else its end); a chain that leads back to its
// start goes. A library's forwards are few beside its images: they are read whole.
void collapseForwards(SQLiteConnection& connection);

// The record an image is now.
struct ImageRow {
  std::int64_t mediaFileID = 0;
  std::int64_t imageID = 0;  // the image's own, or the one its forwards led to
  std::string path;
  std::optional<std::string> contentSHA256;
  bool isMissing = false;
};
// For each id, in the order given: the row that has it, or, when that row is gone or handed its
// marks on, the row its forward leads to; nothing when neither stands for the image any more.
std::vector<std::optional<ImageRow>> find(SQLiteConnection& connection,
                                          const std::vector<std::int64_t>& imageIDs);

// The marks of an image no record stands for, waiting for its bytes.
struct WaitingImage {
  std::int64_t waitingMarkID = 0;  // waiting_marks.id
  std::string lastPath;            // where its file was
};
// The waiting marks of the image (under its own id, or the one its forward leads to); nothing when
// none wait.
std::optional<WaitingImage> findWaiting(SQLiteConnection& connection, std::int64_t imageID);

}  // namespace lorvex::image_ids
