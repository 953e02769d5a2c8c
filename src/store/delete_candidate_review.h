// The values the delete-candidate review keeps in the store: the banner that reports the last
// marking and the undo actions that put marks, positions and the selection back.
//
// Thread safety: plain values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/image_id_set.h"
#include "store/record_ref.h"

namespace lorvex {

struct DeleteCandidateFeedback {
  enum class Change { marked, unmarked };

  Change change = Change::marked;
  int affectedCount = 0;
  bool hiddenFromNormalResults = false;
  bool allowsUndo = false;

  friend bool operator==(const DeleteCandidateFeedback&, const DeleteCandidateFeedback&) = default;
};

// One record as it was before the action: the image it is, its mark and where it stood in the
// result window.
struct DeleteCandidateUndoRecord {
  std::string path;  // where the image was then: what a message about it names
  bool deleteCandidate = false;
  int index = 0;
  // The bytes of the image as the store showed it: a delete mark put back is given on them when
  // the library kept no note of the bytes it was given on.
  std::optional<std::string> contentSHA256 = std::nullopt;
  // The image the action marked: undo puts its mark back on it wherever it is, never on another
  // image that took its path.
  ImageID imageID = 0;

  friend bool operator==(const DeleteCandidateUndoRecord&, const DeleteCandidateUndoRecord&) = default;
};

struct DeleteCandidateUndoAction {
  std::vector<DeleteCandidateUndoRecord> records;
  // The selection before the action: the focused, selected and anchor images.
  std::optional<ImageID> selectedImage;
  ImageIDSet selectedImages;
  std::optional<ImageID> selectionAnchorImage;
  bool wasSlideshowPresented = false;
  bool wasSlideshowPlaying = false;

  // What the action costs the undo stack's size limit: its records, its selected images and each
  // image it remembers besides.
  std::size_t weight() const {
    return records.size() + selectedImages.size() + (selectedImage ? 1 : 0) + (selectionAnchorImage ? 1 : 0);
  }

  friend bool operator==(const DeleteCandidateUndoAction&, const DeleteCandidateUndoAction&) = default;
};

}  // namespace lorvex
