// What the tests of review marks, their undo and their banner share: a store on the scripted
// service whose window holds chosen images of the fake library (marks and all), and readings of
// the library's marks and of the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "search_flows.h"
#include "store/library/library_model_test_access.h"
#include "store/support/store_harness.h"
#include "store/support/test_image_ids.h"
#include "store_records.h"

namespace lorvex::testing {

// The place a scan found image `number` at after it was renamed: its date, and with it its place
// in the results, stays.
inline std::string renamedPath(int number) {
  return std::string(kLibraryRoot) + "/renamed-" + std::to_string(number) + ".png";
}

// The record of the image made as image `number`, wherever it is now.
inline ImageRecord& imageNumbered(std::vector<ImageRecord>& records, int number) {
  return *std::find_if(records.begin(), records.end(), [&](const ImageRecord& record) {
    return record.imageID == imageIDOfPath(imagePath(number));
  });
}

// Image `number`, or with -n image n at its renamed place.
inline std::string pathOf(int number) {
  return number < 0 ? renamedPath(-number) : imagePath(number);
}

struct ReviewFixture {
  // The library holds `library`; the window holds those of its images listed in `loaded`, in
  // that order (all of them when `loaded` is empty), put there directly rather than searched for,
  // so that a test may load marks the filters would not let a search show.
  explicit ReviewFixture(std::vector<ImageRecord> library, std::vector<int> loaded = {},
                         StoreOptions options = {})
      : store(harness.makeStore(std::move(options))) {
    LibraryModelTestAccess::setActiveFolderRegistrationRootPaths(store->library(), {kLibraryRoot});
    harness.service->setRecords(library);
    std::vector<RecordRef> window;
    if (loaded.empty()) {
      for (const ImageRecord& record : library) window.push_back(makeRecordRef(record));
    }
    for (int number : loaded) {
      for (const ImageRecord& record : library) {
        if (record.file.path == imagePath(number)) window.push_back(makeRecordRef(record));
      }
    }
    store->results().resultWindow().replaceRecords(std::move(window), false, 0);
    store->results().selection().selectSingle(std::nullopt);
  }

  static int numberOf(const std::string& path) {
    return std::stoi(path.substr(std::string(kLibraryRoot).size() + 5, 5));
  }

  // The loaded records of these images, in the order given.
  std::vector<RecordRef> loaded(const std::vector<int>& numbers) const {
    std::vector<RecordRef> records;
    for (int number : numbers) {
      const auto index = store->results().resultWindow().index(imagePath(number));
      if (index)
        records.push_back(store->results().resultWindow().records()[static_cast<std::size_t>(*index)]);
    }
    return records;
  }

  // The library's review state of image `number`.
  ReviewState libraryState(int number) const {
    for (const ImageRecord& record : harness.service->records()) {
      if (record.file.path == imagePath(number)) return record.reviewState;
    }
    ADD_FAILURE() << "image " << number << " is not in the library";
    return {};
  }

  std::vector<int> windowNumbers() const {
    std::vector<int> numbers;
    for (const RecordRef& record : store->results().resultWindow().records())
      numbers.push_back(numberOf(record->file.path));
    return numbers;
  }

  // Focuses image `focus` and selects `selected` (focus included or not, as given).
  void select(int focus, const std::vector<int>& selected, std::optional<int> anchor = std::nullopt) {
    ImageIDSet images;
    for (int number : selected) images.insert(imageIDOfPath(imagePath(number)));
    store->results().selection().setPrimaryImage(imageIDOfPath(imagePath(focus)));
    store->results().selection().setSelectedImages(std::move(images));
    store->results().selection().setAnchorImage(imageIDOfPath(imagePath(anchor.value_or(focus))));
  }

  // A click on the tile at `path`: the image the window shows there is focused alone.
  void click(const std::string& path) {
    const std::optional<int> index = store->results().resultWindow().index(path);
    ASSERT_TRUE(index.has_value()) << path << " is not shown";
    store->results().selection().selectSingle(
        store->results().resultWindow().records()[static_cast<std::size_t>(*index)]->imageID);
  }

  // Where the focused and the selected images are now, as the window shows them.
  std::optional<std::string> focusedPath() const {
    const RecordRef focused = store->results().selectedRecord();
    return focused ? std::optional(focused->file.path) : std::nullopt;
  }
  PathSet selectedPaths() const {
    PathSet paths;
    for (const RecordRef& record : store->results().selectedRecords()) paths.insert(record->file.path);
    return paths;
  }

  // A scan's writes: `change` made to the library's records.
  void rewriteLibrary(const std::function<void(std::vector<ImageRecord>&)>& change) {
    std::vector<ImageRecord> records = harness.service->records();
    change(records);
    harness.service->setRecords(std::move(records));
  }
  // A refresh of the whole window, as during a scan and after it.
  void refresh() {
    ImageLibraryStore* self = store.get();
    startFlow(*self,
              [self](std::stop_token stop) { return self->results().refreshResultWindowAfterSync(stop); });
    harness.drainEvents();
  }

  void failCall(const std::string& name, const std::string& text) {
    const std::exception_ptr error = libraryFailure(text);
    harness.service->setAnswer(name,
                               [error](const ServiceCall&) -> std::any { std::rethrow_exception(error); });
  }

  std::size_t callCount(const std::string& name) const { return harness.service->calls(name).size(); }

  StoreHarness harness;
  std::unique_ptr<ImageLibraryStore> store;
};

}  // namespace lorvex::testing
