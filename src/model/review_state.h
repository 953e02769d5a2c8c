// The user's review of one image (favourite, delete candidate, notes), the request to write the
// review of several images at once, and the request to put a delete-candidate flag back when a
// change is undone.
//
// Thread safety: plain values; a value may be copied to and read on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lorvex {

struct ReviewState {
  bool favorite = false;
  bool deleteCandidate = false;
  std::optional<std::string> notes;  // an empty note is a note, not an absent one

  friend bool operator==(const ReviewState&, const ReviewState&) = default;
};

// A delete mark is given on the file as it is when the person marks it. When that file is no longer
// the one the library read (edited or replaced while nothing re-read it), it is read as the mark is
// given: the library takes it at once (its size, time, identity and content; the rest of it at the
// next scan) and the mark is given on these bytes.
struct FileAtMark {
  std::int64_t fileSize = 0;
  double modificationDate = 0;
  std::optional<std::uint64_t> identity;
  std::string contentSHA256;

  friend bool operator==(const FileAtMark&, const FileAtMark&) = default;
};

// The image a person acted on: the library's lasting id of the image a view showed
// (ImageRecord::imageID) and the bytes it showed then, when known. A write for a person acts on
// that image wherever its file is now, or on nothing: never on another image that took its path.
struct PickedImage {
  std::int64_t imageID = 0;
  std::optional<std::string> contentSHA256 = std::nullopt;

  friend bool operator==(const PickedImage&, const PickedImage&) = default;
};

// What a write did with one entry that names a picked image.
enum class PickedImageWrite {
  written,  // written on the picked image, wherever it is now
  gone,     // no record of the library stands for the image any more: nothing written
  changed,  // the image holds other bytes than it showed (edited, or another file took its place on
            // disk, not read yet): nothing written
};

// One image's new review state. A batch of these is written in one transaction; when a batch names
// a path twice, the later entry is the one that stays.
struct ReviewStateUpdate {
  // The image's path; for an entry with `picked`, where its file is read (FileAtMark), as the
  // library last told.
  std::string path;
  ReviewState state;
  // For an image that becomes a delete candidate, its file as read when it was marked (FileAtMark).
  std::optional<FileAtMark> fileAtMark = std::nullopt;
  // The image the person picked: the entry is written on it (PickedImageWrite), not on `path`.
  std::optional<PickedImage> picked = std::nullopt;

  friend bool operator==(const ReviewStateUpdate&, const ReviewStateUpdate&) = default;
};

// One image's previous delete-candidate flag. A restore request is a list of these, and the
// library refuses a list that names a path twice. A delete mark put back is the mark that was taken
// off: it keeps the bytes it was given on (`markedContentSHA256`, else the library's note of them,
// else `picked`'s, else what the library holds), never the bytes the file holds now, so a file
// saved anew since is not taken for it.
struct DeleteCandidateStateRestore {
  std::string path;
  bool deleteCandidate = false;
  // The image the person acted on: the flag goes back on it, wherever relocations and hand-overs of
  // its marks took it (its marks waiting for its bytes included), and nowhere when no record stands
  // for it any more or its file is not at its place.
  std::optional<PickedImage> picked = std::nullopt;
  // For a delete mark put back: the content it was given on, as the record showed it when the mark
  // was taken off (ImageRecord::markedContentSHA256). It stands over any note the library holds,
  // which a mark given since on other bytes has replaced.
  std::optional<std::string> markedContentSHA256 = std::nullopt;

  friend bool operator==(const DeleteCandidateStateRestore&, const DeleteCandidateStateRestore&) = default;
};

}  // namespace lorvex
