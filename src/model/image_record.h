// The records a scan and the library exchange for one image file: its identity on disk
// (ImageFileInfo), the whole indexed record (ImageRecord) and the slice of it a scan compares
// with the disk (IndexedImageFileState).
//
// Thread safety: plain values; a value may be copied to and read on any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/generation_metadata.h"
#include "model/review_state.h"

namespace lorvex {

// The revision of the per-image metadata projection. A file whose stored revision differs is
// projected again; 0 (the stored default) is claimed by no revision. A change to what the parsers
// or the projection make of a file bumps it, so that every library reads its images again.
inline constexpr std::int64_t kMetadataProjectionRevision = 1;

// The library's lasting id of an image: it names one image for as long as the library keeps it,
// wherever its file is moved, and no other image ever takes it (a new file at a gone image's path
// is another image, with an id of its own). 0: not known (a record that did not come from the
// library).
using ImageID = std::int64_t;

struct ImageFileInfo {
  std::string path;  // absolute; the file's identity in the whole library
  std::int64_t fileSize = 0;
  double modificationDate = 0;  // seconds since 1970, compared exactly
  // The file's own identity on disk (its inode number), which a rename keeps and a new file does
  // not have; nothing where it is not known, or where the file system does not keep one from one
  // mount to the next.
  std::optional<std::uint64_t> identity = std::nullopt;
  // When the file was made (seconds since 1970), where its file system keeps it: a copy is born
  // when it is made, a renamed file keeps its birth.
  std::optional<double> birthTime = std::nullopt;
  // The lasting id of the file system it was read on (platform::lastingFileSystemID), as the read
  // found it; nothing where not known.
  std::optional<std::uint64_t> fileSystemID = std::nullopt;

  friend bool operator==(const ImageFileInfo&, const ImageFileInfo&) = default;
};

// Modification times closer than this are the same time: the precision at which the library tells
// a file it holds from a changed one.
inline constexpr double kModificationTimeTolerance = 0.001;

// Whether a file found with `size` and `modificationTime` is, by its attributes, the one `known`
// describes. The one rule for "unchanged" wherever the program compares a file with what it knew.
inline bool hasSizeAndTime(const ImageFileInfo& known, std::int64_t size, double modificationTime) {
  return known.fileSize == size &&
         std::fabs(known.modificationDate - modificationTime) < kModificationTimeTolerance;
}
inline bool hasSizeAndTime(const ImageFileInfo& known, const ImageFileInfo& found) {
  return hasSizeAndTime(known, found.fileSize, found.modificationDate);
}
// Whether `found` is the very file `known` describes: its size and time, and not another file under
// the name (another identity, when both are known: a file renamed onto the path keeps its own,
// whatever its size and time).
inline bool isSameFileOnDisk(const ImageFileInfo& known, const ImageFileInfo& found) {
  return hasSizeAndTime(known, found) &&
         !(known.identity && found.identity && *known.identity != *found.identity);
}

// One version of an image file: the file with the content the library read from it, as the
// thumbnail made of it is named.
struct ImageFileVersion {
  ImageFileInfo file;
  std::optional<std::string> contentSHA256 = std::nullopt;

  friend bool operator==(const ImageFileVersion&, const ImageFileVersion&) = default;
};

// One indexed image. Identified by its imageID; its path is only where its file is now: two records
// of one image with any other difference (a move, new marks) are unequal yet have the same id().
struct ImageRecord {
  ImageFileInfo file;
  GenerationMetadata metadata;
  std::vector<std::string> promptTags;  // in stored order
  ReviewState reviewState;
  std::optional<std::string> thumbnailPath;
  std::optional<std::string> contentSHA256;  // 64 lower-case hex digits
  bool isMissing = false;                    // the last scan did not find the file; the record stays
  ImageID imageID = 0;
  // For a delete candidate: the content its mark was given on, when the library knows it. Other
  // than `contentSHA256` when the file changed since it was marked.
  std::optional<std::string> markedContentSHA256 = std::nullopt;

  ImageID id() const { return imageID; }

  friend bool operator==(const ImageRecord&, const ImageRecord&) = default;
};

// What became of one entry of a delete-candidate restore (the undo of a marking), in the order
// asked.
struct RestoredDeleteCandidate {
  enum class Outcome {
    // Put back on `record`, the record the image is now (wherever its file went), as read before
    // the write with the flag put back.
    restored,
    // No record stands for the image, and another image now has the name it had. Where its marks
    // wait for its bytes, the flag was put back there; they come with its file.
    nameTaken,
    // No record stands for the image, or its file is not at its place (removed, or on a disk that
    // is not there): nothing was written.
    notFound,
  };

  Outcome outcome = Outcome::notFound;
  std::optional<ImageRecord> record = std::nullopt;

  friend bool operator==(const RestoredDeleteCandidate&, const RestoredDeleteCandidate&) = default;
};

// The file of the record an image is now, as the library holds it, with what decides whether a
// delete mark given now is a new one.
struct RecordedImageFile {
  ImageFileInfo file;
  bool isMissing = false;
  bool isDeleteCandidate = false;

  friend bool operator==(const RecordedImageFile&, const RecordedImageFile&) = default;
};

// What the library holds for a file, as a scan needs it to decide whether to index it again.
struct IndexedImageFileState {
  ImageFileInfo fileInfo;
  std::int64_t metadataProjectionRevision = 0;
  bool isMissing = false;
  std::optional<std::string> contentSHA256 = std::nullopt;
  // The record knows no identity of its file (an earlier library) and holds marks, or has the size
  // of one that does: a file found with an identity is read before it is taken for the record's
  // own, as two files of one size and time may have swapped names meanwhile.
  bool marksAwaitIdentity = false;

  friend bool operator==(const IndexedImageFileState&, const IndexedImageFileState&) = default;
};

}  // namespace lorvex
