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

// One path's new review state. A batch of these is written all or nothing; when a batch names a
// path twice, the later entry is the one that stays.
struct ReviewStateUpdate {
  std::string path;
  ReviewState state;
  // For an image that becomes a delete candidate, its file as read when it was marked (FileAtMark).
  std::optional<FileAtMark> fileAtMark = std::nullopt;

  friend bool operator==(const ReviewStateUpdate&, const ReviewStateUpdate&) = default;
};

// One path's previous delete-candidate flag. A restore request is a list of these, and the
// library refuses a list that names a path twice.
struct DeleteCandidateStateRestore {
  std::string path;
  bool deleteCandidate = false;
  // For an image that is a delete candidate again, its file as read when it was marked again.
  std::optional<FileAtMark> fileAtMark = std::nullopt;

  friend bool operator==(const DeleteCandidateStateRestore&, const DeleteCandidateStateRestore&) = default;
};

}  // namespace lorvex
