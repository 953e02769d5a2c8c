// ResultSelection: the grid's selection of the images the person picked: the focused image
// (primaryImage), the images selected together (selectedImages) and the fixed end of range
// selections (anchorImage), each by its lasting id (ImageRecord::imageID). It holds images, never
// records or paths: an image stays picked wherever its file moves, survives reloads of the result
// window, and no other image ever takes its place, also one that takes its path. After each change
// of the window's records the results model reconciles it with what is still loaded.
//
// Each property's setter stores an equal value silently and signals only a real change.
//
// Thread safety: the creating thread only.
#pragma once

#include <QObject>
#include <optional>

#include "model/image_record.h"
#include "store/async/creating_thread.h"
#include "store/image_id_set.h"

namespace lorvex {

class SearchResultWindow;

class ResultSelection : public QObject {
  Q_OBJECT

 public:
  struct Snapshot {
    std::optional<ImageID> primaryImage;
    ImageIDSet selectedImages;
    std::optional<ImageID> anchorImage;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  explicit ResultSelection(QObject* parent = nullptr);

  const std::optional<ImageID>& primaryImage() const;
  void setPrimaryImage(std::optional<ImageID> image);
  const ImageIDSet& selectedImages() const;
  void setSelectedImages(ImageIDSet images);
  const std::optional<ImageID>& anchorImage() const;
  void setAnchorImage(std::optional<ImageID> image);

  // selectedImages when not empty, else the focused image alone, else nothing: a lone focused
  // image counts as selected.
  ImageIDSet effectiveSelectedImages() const;

  // Focus, selection and anchor all on `image`; all cleared for nothing.
  void selectSingle(const std::optional<ImageID>& image);

  // Keeps what survives in the window's records. When the focus is gone, the surviving selected
  // record nearest `fallbackIndex` in display order takes it (the first at or after it, else the
  // last before it; from the first record without a fallback index); when nothing selected
  // survives, the record at `fallbackIndex` (clamped to the records) is selected alone, and without
  // a fallback index the selection is cleared: it never passes to a record nobody picked. Returns
  // false when the focused image survived (or nothing was focused and nothing is now), true when
  // the focus moved or was lost, nothing when the window is empty and the selection was cleared.
  // Images are looked up through the window's index, so a change costs time in proportion to the
  // selection, not to the window; only a lost focus walks the records.
  std::optional<bool> reconcile(const SearchResultWindow& window, std::optional<int> fallbackIndex);

  Snapshot snapshot() const;

 Q_SIGNALS:
  void primaryImageChanged();
  void selectedImagesChanged();
  void anchorImageChanged();

 private:
  CreatingThread creatingThread_;
  std::optional<ImageID> primaryImage_;
  ImageIDSet selectedImages_;
  std::optional<ImageID> anchorImage_;
};

}  // namespace lorvex
