// Records for the store tests, and a listener that follows a result window the way the grid's list
// model does: it keeps its own copy of the records and applies each begin/end pair to it.
#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "store/compaction.h"
#include "store/record_ref.h"
#include "store/results/search_result_window.h"
#include "store/support/test_image_ids.h"

namespace lorvex::testing {

// Each field has a default, so a test names only what it needs. A spec with just a path gives a
// record that is not a favorite, not a delete candidate, not missing, has no thumbnail path and
// has an empty prompt.
struct RecordSpec {
  std::string path;
  bool favorite = false;
  bool deleteCandidate = false;
  bool isMissing = false;
  std::optional<std::string> thumbnailPath = std::nullopt;
  std::string prompt = {};
};

inline ReviewState review(bool favorite, bool deleteCandidate) {
  ReviewState state;
  state.favorite = favorite;
  state.deleteCandidate = deleteCandidate;
  return state;
}

// The file size is the length of the path, so "a/b.png" gets size 7 and records with paths of
// different lengths differ in size. The image id comes from imageIDOfPath applied to the same
// path.
inline RecordRef record(const RecordSpec& spec) {
  ImageRecord record;
  record.file.path = spec.path;
  record.file.fileSize = static_cast<std::int64_t>(spec.path.size());
  record.reviewState.favorite = spec.favorite;
  record.reviewState.deleteCandidate = spec.deleteCandidate;
  record.isMissing = spec.isMissing;
  record.thumbnailPath = spec.thumbnailPath;
  record.metadata.prompt = spec.prompt;
  record.imageID = imageIDOfPath(spec.path);
  return makeRecordRef(std::move(record));
}

inline RecordRef record(const std::string& path) {
  return record(RecordSpec{.path = path});
}

// The records come out in the same order as the paths, and each one is built with the defaults of
// RecordSpec.
inline std::vector<RecordRef> records(const std::vector<std::string>& paths) {
  std::vector<RecordRef> result;
  for (const auto& path : paths) result.push_back(record(path));
  return result;
}

inline std::vector<std::string> pathsOf(const std::vector<RecordRef>& records) {
  std::vector<std::string> paths;
  for (const auto& record : records) paths.push_back(record->file.path);
  return paths;
}

// Counts every signal of a window and mirrors its records through the begin/end pairs.
class WindowListener {
 public:
  // The mirror starts as a copy of the window's records at construction, and every later signal is
  // applied on top of that copy. The connections have no context object, so the listener must
  // outlive any signal the window can still emit.
  explicit WindowListener(SearchResultWindow& window) : mirror(window.records()), window_(window) {
    QObject::connect(&window, &SearchResultWindow::recordsChanged, [this] { ++recordsChanged; });
    QObject::connect(&window, &SearchResultWindow::hasMoreRecordsChanged, [this](bool) { ++hasMoreChanged; });
    QObject::connect(&window, &SearchResultWindow::recordsAboutToBeReset, [this] { begin(); });
    QObject::connect(&window, &SearchResultWindow::recordsReset, [this] {
      end();
      // A reset replaces the whole mirror with the window's records rather than patching it.
      mirror = window_.records();
    });
    QObject::connect(&window, &SearchResultWindow::recordsAboutToBeInserted, [this](int, int) { begin(); });
    QObject::connect(&window, &SearchResultWindow::recordsInserted, [this](int first, int last) {
      end();
      const auto& records = window_.records();
      // first and last are inclusive, and the new rows are read from the window, which already
      // holds them when this signal arrives. Inserting rows 2 to 3 copies the window's records 2
      // and 3 into the mirror at position 2.
      mirror.insert(mirror.begin() + first, records.begin() + first, records.begin() + last + 1);
    });
    QObject::connect(&window, &SearchResultWindow::recordsAboutToBeRemoved, [this](int, int) { begin(); });
    QObject::connect(&window, &SearchResultWindow::recordsRemoved, [this](int first, int last) {
      end();
      // The range is inclusive: removing rows 1 to 1 erases one element.
      mirror.erase(mirror.begin() + first, mirror.begin() + last + 1);
    });
    QObject::connect(&window, &SearchResultWindow::recordsAboutToBeRemovedAt,
                     [this](const auto&) { begin(); });
    QObject::connect(&window, &SearchResultWindow::recordsRemovedAt,
                     [this](const std::vector<int>& positions) {
                       end();
                       removePositions(mirror, positions);
                     });
    // An update is not a begin/end pair. It adds one to structural, leaves pairOpen alone, and
    // copies each row from first to last, both included.
    QObject::connect(&window, &SearchResultWindow::recordsUpdated, [this](int first, int last) {
      ++structural;
      for (int i = first; i <= last; ++i)
        mirror[static_cast<std::size_t>(i)] = window_.records()[static_cast<std::size_t>(i)];
    });
  }

  // The sum of every counted signal. A pair counts once, when its end arrives.
  int total() const { return recordsChanged + hasMoreChanged + structural; }
  // Only the counters are cleared. The mirror, pairOpen and pairMismatch keep their values.
  void resetCounts() { recordsChanged = hasMoreChanged = structural = 0; }

  std::vector<RecordRef> mirror;
  int recordsChanged = 0;
  int hasMoreChanged = 0;
  int structural = 0;  // begin/end pairs and row updates
  // True between a begin and its end.
  bool pairOpen = false;
  // Set once a begin arrives while a pair is already open, or an end arrives with none open. It is
  // never cleared afterwards.
  bool pairMismatch = false;

 private:
  void begin() {
    if (pairOpen) pairMismatch = true;
    pairOpen = true;
  }
  void end() {
    if (!pairOpen) pairMismatch = true;
    pairOpen = false;
    ++structural;
  }

  SearchResultWindow& window_;
};

}  // namespace lorvex::testing
