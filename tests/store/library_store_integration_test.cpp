// The store over the real service, a library in a temporary folder, copies of real generator PNGs
// and the real clock: the launch makes the library usable, registering the folder indexes it with
// live progress into the results, and a PNG written into the folder afterwards shows up once
// background sync has passed it on; a registered folder moved away leaves a launch that settles,
// and its images keep their marks when it is registered at its new place. Skips when the shared
// fixtures are absent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "real_pictures_test.h"
#include "store/library/library_model_test_access.h"
#include "store/library_store_composition.h"
#include "store/store_idle.h"

namespace lorvex {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

bool windowHolds(const ImageLibraryStore& store, const std::string& path) {
  return store.results().resultWindow().index(path).has_value();
}

class LibraryStoreIntegrationTest : public testing::RealPicturesTest {};

// Launches the store over the library in `folder` and waits until the launch is done.
std::unique_ptr<ImageLibraryStore> launched(const fs::path& folder) {
  auto store = makeLibraryStoreInFolder(folder);
  store->library().startLaunchWorkflow();
  EXPECT_TRUE(waitUntil(
      [&] {
        return !LibraryModelTestAccess::launchWorkflowTask(store->library()) &&
               !store->context().needsLiveServicePreparation();
      },
      std::chrono::seconds(30)));
  return store;
}

TEST_F(LibraryStoreIntegrationTest, LaunchRegisterAndAFileWrittenLaterAppear) {
  auto store = launched(root_ / "library");
  ASSERT_FALSE(LibraryModelTestAccess::launchWorkflowTask(store->library())) << "the launch did not end";
  ASSERT_FALSE(store->context().errorMessage().has_value()) << *store->context().errorMessage();

  int progressValues = 0;
  QObject::connect(&store->library(), &LibraryModel::indexingProgressChanged, [&] {
    if (store->library().indexingProgress()) ++progressValues;
  });
  auto registration = store->library().registerFolders({pictures_.string()});
  ASSERT_TRUE(waitUntil([&] { return registration.isReady(); }, std::chrono::seconds(60)));
  ASSERT_FALSE(store->context().errorMessage().has_value()) << *store->context().errorMessage();
  EXPECT_GT(progressValues, 0);
  ASSERT_TRUE(store->library().lastScanSummary().has_value());
  const auto indexed = store->library().lastScanSummary()->indexedImageCount;
  EXPECT_GT(indexed, 0);
  EXPECT_EQ(static_cast<std::int64_t>(store->results().resultWindow().records().size()), indexed);
  EXPECT_TRUE(windowHolds(*store, fs::canonical(firstCopy_).string()) ||
              windowHolds(*store, firstCopy_.string()));
  ASSERT_EQ(store->library().registeredFolderSummaries().size(), 1u);

  // Written through a temporary name and renamed, as a generator saves its output.
  const fs::path written = pictures_ / "written-later.png";
  fs::copy_file(firstCopy_, pictures_ / ".written-later.png.part");
  fs::rename(pictures_ / ".written-later.png.part", written);
  const auto canonical = fs::canonical(written).string();
  EXPECT_TRUE(
      waitUntil([&] { return windowHolds(*store, canonical) || windowHolds(*store, written.string()); },
                std::chrono::seconds(15)))
      << "the written file never reached the results";
  EXPECT_FALSE(store->context().errorMessage().has_value());
  store->library().backgroundSync().stopBackgroundLibrarySync();
  EXPECT_TRUE(waitUntilStoreIdle(*store, std::chrono::seconds(30)));
}

// The library's records with a mark, missing or not: each path with its marks.
std::vector<std::pair<std::string, ReviewState>> markedRecords(ImageLibraryStore& store) {
  ImageSearchQuery query;
  query.includeMissing = true;
  query.limit = 1000;
  std::vector<std::pair<std::string, ReviewState>> marked;
  for (const ImageRecord& record : store.context().service()->searchImages(query, {})) {
    if (record.reviewState.favorite || record.reviewState.deleteCandidate)
      marked.emplace_back(record.file.path, record.reviewState);
  }
  return marked;
}

TEST_F(LibraryStoreIntegrationTest, AFolderMovedAwaySettlesAsMissingAndKeepsItsMarksAtItsNewPlace) {
  const fs::path library = root_ / "library";
  std::string marked;
  {
    auto store = launched(library);
    auto registration = store->library().registerFolders({pictures_.string()});
    ASSERT_TRUE(waitUntil([&] { return registration.isReady(); }, std::chrono::seconds(60)));
    const std::vector<RecordRef> records = store->results().resultWindow().records();
    ASSERT_FALSE(records.empty());
    marked = records.front()->file.path;
    store->review().setFavorite({records.front()}, true);
    store->review().markDeleteCandidates({records.front()});
    store->library().backgroundSync().stopBackgroundLibrarySync();
    ASSERT_TRUE(waitUntilStoreIdle(*store, std::chrono::seconds(30)));
  }
  const std::string folder = fs::canonical(pictures_).string();
  fs::create_directories(root_ / "elsewhere");
  const fs::path moved = fs::path(root_ / "elsewhere") / "pictures";
  fs::rename(pictures_, moved);

  auto store = launched(library);
  // The recovery loop waits for the folder to come back, which owes nothing.
  ASSERT_TRUE(waitUntilStoreIdle(*store, std::chrono::seconds(60))) << "the launch never settled";
  ASSERT_EQ(store->library().registeredFolderSummaries().size(), 1u);
  const RegisteredFolderSummary& away = store->library().registeredFolderSummaries()[0];
  EXPECT_EQ(away.state, RegisteredFolderAccessState::missing);
  EXPECT_GT(away.indexedImageCount, 0);
  EXPECT_EQ(away.missingImageCount, 0) << "nothing of a folder that is away is gone";
  const ReviewState marks{true, true, std::nullopt};
  EXPECT_EQ(markedRecords(*store), (std::vector<std::pair<std::string, ReviewState>>{{marked, marks}}));

  // Registered at its new place, its images are the same files, with their marks.
  auto registration = store->library().registerFolders({moved.string()});
  ASSERT_TRUE(waitUntil([&] { return registration.isReady(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(waitUntilStoreIdle(*store, std::chrono::seconds(60)));
  EXPECT_FALSE(store->context().errorMessage().has_value()) << *store->context().errorMessage();
  const std::string there = fs::canonical(moved).string() + marked.substr(folder.size());
  EXPECT_EQ(markedRecords(*store), (std::vector<std::pair<std::string, ReviewState>>{{there, marks}}));
}

}  // namespace
}  // namespace lorvex
