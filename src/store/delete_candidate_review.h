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
  // For a delete mark the action took off: the bytes it was given on, as the library told them
  // (ImageRecord::markedContentSHA256). Undo puts it back on them, whatever mark was given since.
  std::optional<std::string> markedContentSHA256 = std::nullopt;

  friend bool operator==(const DeleteCandidateUndoRecord&, const DeleteCandidateUndoRecord&) = default;
};

// An image an undo could not put back where the person sees it: where it stood in the result
// window, the path it had, and whether another image has that name now (else it is not to be
// found in the library, or its file is not at its place).
struct UndoneImageAbsent {
  int index = 0;
  std::string path;
  bool nameTaken = false;

  friend bool operator==(const UndoneImageAbsent&, const UndoneImageAbsent&) = default;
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
