/*
 * Mirrors the results window's records into a Qt list model by relaying each of the window's
 * about-to and done signal pairs as the matching begin and end model calls. The private copy
 * changes only in the done handlers, so row counts change exactly when the view is told.
 * syncSelection recomputes the effective selection on either of ResultSelection's two signals,
 * diffs it against selected_ and passes the changed rows to repaintRows, which groups them into
 * contiguous dataChanged ranges. Lookups by path or image use the window's index and then check
 * the result against the copy, so a stale position yields nothing rather than a wrong row.
 */
#include "ui/results/results_grid_model.h"

#include <algorithm>
#include <utility>

#include "model/text/paths.h"
#include "store/compaction.h"
#include "store/context/store_context.h"
#include "store/record_ref.h"
#include "store/results/results_model.h"
#include "ui/common/accessibility_identifiers.h"

namespace lorvex::ui {

ResultsGridModel::ResultsGridModel(ResultsModel& results, AppLocalization localizer, QObject* parent)
    : QAbstractListModel(parent), results_(results), localizer_(std::move(localizer)) {
  // Copied before followWindow connects the signals, so the first change the window reports
  // applies to a copy that already matches the window's prior state.
  records_ = results_.resultWindow().records();
  followWindow();
  ResultSelection& selection = results_.selection();
  connect(&selection, &ResultSelection::primaryImageChanged, this, &ResultsGridModel::syncSelection);
  connect(&selection, &ResultSelection::selectedImagesChanged, this, &ResultsGridModel::syncSelection);
  // Seeds selected_ from the current selection: the first call diffs against an empty set, so it
  // repaints only the rows whose image is selected, or the whole grid if the selection is large.
  syncSelection();
}

void ResultsGridModel::followWindow() {
  SearchResultWindow& window = results_.resultWindow();
  connect(&window, &SearchResultWindow::recordsAboutToBeReset, this, [this] { beginResetModel(); });
  connect(&window, &SearchResultWindow::recordsReset, this, [this] {
    // The copy may hold the last references to records the window has let go (a reload that
    // found the same records keeps its fresh copies and tells no one): a pool thread frees them.
    std::vector<RecordRef> previous = std::exchange(records_, results_.resultWindow().records());
    releaseRecordsOn(results_.context().utilityPool(), std::move(previous));
    endResetModel();
  });
  connect(&window, &SearchResultWindow::recordsAboutToBeInserted, this,
          [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
  connect(&window, &SearchResultWindow::recordsInserted, this, [this](int first, int last) {
    const auto& records = results_.resultWindow().records();
    // Rows first..last are inclusive, hence last + 1: with first 3 and last 5, the window's
    // records 3, 4 and 5 are spliced in at position 3. This relies on the copy matching the window
    // before first.
    records_.insert(records_.begin() + first, records.begin() + first, records.begin() + last + 1);
    endInsertRows();
  });
  connect(&window, &SearchResultWindow::recordsAboutToBeRemoved, this,
          [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
  connect(&window, &SearchResultWindow::recordsRemoved, this, [this](int first, int last) {
    // The copy still holds the removed records at this point, so erasing first..last drops exactly
    // the rows announced in recordsAboutToBeRemoved.
    records_.erase(records_.begin() + first, records_.begin() + last + 1);
    endRemoveRows();
  });
  // Many scattered removals: one pass over the copy, shown to the views as a reset (a view told
  // of hundreds of removals one by one would relayout each time).
  connect(&window, &SearchResultWindow::recordsAboutToBeRemovedAt, this,
          [this](const std::vector<int>&) { beginResetModel(); });
  connect(&window, &SearchResultWindow::recordsRemovedAt, this, [this](const std::vector<int>& positions) {
    removePositions(records_, positions);
    endResetModel();
  });
  connect(&window, &SearchResultWindow::recordsUpdated, this, [this](int first, int last) {
    const auto& records = results_.resultWindow().records();
    // Updates replace records in place without changing the count, so a dataChanged covering every
    // role of first..last is enough.
    std::copy(records.begin() + first, records.begin() + last + 1, records_.begin() + first);
    Q_EMIT dataChanged(index(first), index(last));
  });
}

int ResultsGridModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children.
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QModelIndex ResultsGridModel::index(int row, int column, const QModelIndex& parent) const {
  // The list view asks for every row's index each time it lays the rows out (on every appended
  // page): the base class's check costs two virtual calls per row.
  if (parent.isValid() || column != 0 || row < 0 || row >= static_cast<int>(records_.size())) return {};
  return createIndex(row, 0);
}

const RecordRef& ResultsGridModel::recordAt(int row) const {
  // A function-local static default RecordRef gives out-of-range rows a reference to a null
  // record; callers compare the result against nullptr.
  static const RecordRef none;
  if (row < 0 || row >= static_cast<int>(records_.size())) return none;
  return records_[static_cast<std::size_t>(row)];
}

std::optional<int> ResultsGridModel::rowOf(std::string_view path) const {
  // The copy equals the window's records between operations, so the window's index serves it;
  // the path is checked against the copy all the same.
  const auto position = results_.resultWindow().index(path);
  // Both guards return nothing rather than a wrong row, for example position 10 when the copy
  // holds 8 records, or a position whose record has another path.
  if (!position || *position >= static_cast<int>(records_.size())) return std::nullopt;
  if (records_[static_cast<std::size_t>(*position)]->file.path != path) return std::nullopt;
  return position;
}

std::optional<int> ResultsGridModel::rowOfImage(ImageID image) const {
  // Same check as rowOf, keyed by image ID: the window's position counts only if it is in range
  // and the copy's record there has that image.
  const auto position = results_.resultWindow().indexOfImage(image);
  if (!position || *position >= static_cast<int>(records_.size())) return std::nullopt;
  if (records_[static_cast<std::size_t>(*position)]->imageID != image) return std::nullopt;
  return position;
}

bool ResultsGridModel::inEffectiveSelection(ImageID image) const {
  // A small selection is answered from the copy. A large one replays syncSelection's rule against
  // ResultSelection directly: the selected set when it is not empty, else the primary image alone.
  if (!selectionIsLarge_) return selected_.count(image) != 0;
  const ResultSelection& selection = results_.selection();
  if (!selection.selectedImages().empty()) return selection.selectedImages().count(image) != 0;
  return selection.primaryImage() == image;
}

bool ResultsGridModel::isSelected(int row) const {
  const RecordRef& record = recordAt(row);
  return record != nullptr && inEffectiveSelection(record->imageID);
}

void ResultsGridModel::syncSelection() {
  const ResultSelection& selection = results_.selection();
  ImageIDSet focusAlone;
  const ImageIDSet* effective = &selection.selectedImages();
  // With nothing explicitly selected, the primary image alone, or nothing, forms the effective
  // set. focusAlone lives only for this call, so effective must not be kept past it.
  if (effective->empty()) {
    if (selection.primaryImage()) focusAlone.insert(*selection.primaryImage());
    effective = &focusAlone;
  }
  // The threshold is strictly greater than kLargeSelection: 2049 images take the large path and
  // 2048 do not.
  const bool large = effective->size() > kLargeSelection;
  // On entering or leaving large mode, or while staying in it, every row's SelectedRole is
  // repainted once instead of diffing. selected_ stays empty in large mode because rows then read
  // ResultSelection.
  if (large || selectionIsLarge_) {
    selected_.clear();
    selectionIsLarge_ = large;
    if (!large) selected_ = *effective;
    // An empty copy is skipped, since index(0) would then be invalid.
    if (!records_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
    return;
  }
  std::vector<int> changed;
  // The sets are diffed in two passes: images that left, then images that joined. Images with no
  // row in the window are skipped.
  for (const ImageID image : selected_) {
    if (effective->count(image) == 0) {
      if (const auto row = rowOfImage(image)) changed.push_back(*row);
    }
  }
  for (const ImageID image : *effective) {
    if (selected_.count(image) == 0) {
      if (const auto row = rowOfImage(image)) changed.push_back(*row);
    }
  }
  selected_ = *effective;
  repaintRows(std::move(changed));
}

void ResultsGridModel::repaintRows(std::vector<int> rows) {
  if (rows.empty()) return;
  // Sorting lets consecutive rows merge into one range: rows {7, 2, 3, 4} give dataChanged for 2–4
  // and for 7–7.
  std::sort(rows.begin(), rows.end());
  std::size_t start = 0;
  // The loop runs to i == size so the last run is flushed. A run ends where a row is not its
  // predecessor plus one.
  for (std::size_t i = 1; i <= rows.size(); ++i) {
    if (i == rows.size() || rows[i] != rows[i - 1] + 1) {
      Q_EMIT dataChanged(index(rows[start]), index(rows[i - 1]), {SelectedRole});
      start = i;
    }
  }
}

QVariant ResultsGridModel::data(const QModelIndex& index, int role) const {
  const RecordRef& record = recordAt(index.row());
  // recordAt accepts any row, so it can run before the validity check; an invalid index has row -1
  // and gives a null record.
  if (!index.isValid() || record == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // The display and accessible text are both the file name, the last component of the record's
      // path.
      return QString::fromStdString(std::string(text::lastPathComponent(record->file.path)));
    case Qt::AccessibleDescriptionRole:
      return QString::fromStdString(
          imageTileAccessibleValue(record->reviewState, inEffectiveSelection(record->imageID), localizer_));
    case SelectedRole:
      return inEffectiveSelection(record->imageID);
    case IdentifierRole:
      return QString::fromStdString(resultTileAccessibilityIdentifier(record->file.path));
    case PathRole:
      return QString::fromStdString(record->file.path);
    default:
      return {};
  }
}

QHash<int, QByteArray> ResultsGridModel::roleNames() const {
  // Starting from the base class's names keeps the standard roles, then adds the custom roles
  // under the names that views look up.
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names[SelectedRole] = "isSelected";
  names[IdentifierRole] = "identifier";
  names[PathRole] = "path";
  return names;
}

}  // namespace lorvex::ui
