/*
 * Checks that UnavailableImageLibraryService built with no argument makes every fallible operation
 * throw an ImageLibraryStartupError of kind libraryNotPrepared with one fixed message. Built with
 * a captured exception, it rethrows that exception instead. Both tests walk the same table from
 * throwingOperations, which pairs each operation's name with a lambda that calls it with throwaway
 * arguments, so SCOPED_TRACE names whichever entry misbehaves. Operations that answer without
 * throwing are checked separately, and so is the full localized text of the newer-library error.
 */
#include "services/unavailable_image_library_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "services/image_library_startup_error.h"

namespace lorvex {
namespace {

using Operation = std::function<void(ImageLibraryServicing&)>;

// Every operation of the service that can fail, by name.
std::vector<std::pair<std::string, Operation>> throwingOperations() {
  // Captured by value in the lambdas marked [=], so each lambda keeps its own copy after this
  // function returns and the vector goes out of scope.
  const std::vector<std::string> paths{"/library/a.png"};
  // The argument values are arbitrary; only whether the call throws is checked, so any well-formed
  // arguments would do.
  return {
      {"searchTagConcepts", [](auto& s) { s.searchTagConcepts(std::nullopt, 10); }},
      {"tagConceptAliases", [](auto& s) { s.tagConceptAliases(1); }},
      {"tagConceptImageAssignments", [=](auto& s) { s.tagConceptImageAssignments(paths); }},
      {"createTagConcept", [](auto& s) { s.createTagConcept("cat"); }},
      {"renameTagConcept", [](auto& s) { s.renameTagConcept(1, "dog"); }},
      {"addTagConceptAlias", [](auto& s) { s.addTagConceptAlias(1, "cat"); }},
      {"removeTagConceptAlias", [](auto& s) { s.removeTagConceptAlias(1, "cat"); }},
      {"assignImagesToTagConcept", [=](auto& s) { s.assignImagesToTagConcept(1, paths); }},
      {"unassignImagesFromTagConcept", [=](auto& s) { s.unassignImagesFromTagConcept(1, paths); }},
      {"searchImages", [](auto& s) { s.searchImages(ImageSearchQuery{}, {}); }},
      {"tagSuggestions", [](auto& s) { s.tagSuggestions(std::nullopt, 500); }},
      {"modelSuggestions", [](auto& s) { s.modelSuggestions("x", 500); }},
      {"registeredFolderSummaries", [](auto& s) { s.registeredFolderSummaries(); }},
      {"scanLibrary", [](auto& s) { s.scanLibrary({"/library"}, {}, {}); }},
      {"scanChangedPaths", [](auto& s) { s.scanChangedPaths({"/library/a.png"}, {"/library"}, {}, {}); }},
      {"syncRegisteredFolder", [](auto& s) { s.syncRegisteredFolder("/library", {}, {}); }},
      {"resumeInterruptedIndexing", [](auto& s) { s.resumeInterruptedIndexing({}, {}); }},
      {"interruptedIndexingRootURLs", [](auto& s) { s.interruptedIndexingRootURLs(); }},
      {"restoreFolderAccess", [](auto& s) { s.restoreFolderAccess(); }},
      {"folderEventCheckpoint", [](auto& s) { s.folderEventCheckpoint({"/library"}); }},
      {"storeFolderEventID", [](auto& s) { s.storeFolderEventID({"/library"}, 7); }},
      {"registeredFolderRoots", [](auto& s) { s.registeredFolderRoots(); }},
      {"startMonitoring", [](auto& s) { s.startMonitoring({"/library"}, 7, [](const auto&) {}, {}); }},
      {"registerFolders", [](auto& s) { s.registerFolders({"/library"}); }},
      {"unregisterFolder", [](auto& s) { s.unregisterFolder("/library"); }},
      {"reauthorizeFolder", [](auto& s) { s.reauthorizeFolder("/library", "/library"); }},
      {"updateReviewStates",
       [](auto& s) {
         s.updateReviewStates({{"/library/a.png", ReviewState{}}});
       }},
      {"restoreDeleteCandidateStates",
       [](auto& s) {
         s.restoreDeleteCandidateStates({{"/library/a.png", true}});
       }},
      {"moveDeleteCandidatesToTrash",
       [](auto& s) {
         // The ImageFileInfo initializer takes the path first; the two numbers are only there to
         // make a complete value.
         s.moveDeleteCandidatesToTrash({ImageFileInfo{"/library/a.png", 1, 0}});
       }},
      {"enqueueThumbnailJobs", [=](auto& s) { s.enqueueThumbnailJobs(paths); }},
      {"generatePendingThumbnails", [](auto& s) { s.generatePendingThumbnails(10, {}); }},
      {"sweepThumbnailCache", [](auto& s) { s.sweepThumbnailCache(0); }},
  };
}

TEST(UnavailableImageLibraryService, EveryFailingOperationSaysTheDatabaseIsBeingPrepared) {
  UnavailableImageLibraryService service;
  // Each call gets a fresh trace scope, so a failure names the operation's string key.
  for (const auto& [name, operation] : throwingOperations()) {
    SCOPED_TRACE(name);
    // Only ImageLibraryStartupError is caught, so an operation that throws any other type escapes
    // the loop and fails the test as an uncaught exception.
    try {
      operation(service);
      // Reached only when the operation returned normally.
      ADD_FAILURE() << "did not throw";
    } catch (const ImageLibraryStartupError& error) {
      EXPECT_EQ(error.kind(), ImageLibraryStartupError::Kind::libraryNotPrepared);
      EXPECT_STREQ(error.what(), "データベースを準備中です。");
    }
  }
}

TEST(UnavailableImageLibraryService, CarriesTheFailureOfPreparingTheLibrary) {
  // The exception_ptr passed here is what every fallible operation is expected to rethrow, so its
  // message must come through unchanged.
  UnavailableImageLibraryService service(std::make_exception_ptr(std::runtime_error("Permission denied")));
  for (const auto& [name, operation] : throwingOperations()) {
    SCOPED_TRACE(name);
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees a
    // runtime_error. A call that returns normally fails EXPECT_THROW, and any other exception type
    // fails it too.
    EXPECT_THROW(
        {
          try {
            operation(service);
          } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Permission denied");
            throw;
          }
        },
        std::runtime_error);
  }
}

// These three are absent from throwingOperations. On an unprepared service they return a neutral
// value or do nothing: event ID 0, no exception, and no drag payload even for a record with a
// path.
TEST(UnavailableImageLibraryService, OperationsThatCannotFailAnswerQuietly) {
  UnavailableImageLibraryService service;
  EXPECT_EQ(service.currentFolderEventID(), 0u);
  EXPECT_NO_THROW(service.stopMonitoring());
  ImageRecord record;
  record.file.path = "/library/a.png";
  EXPECT_EQ(service.imageDragPayload(record), std::nullopt);
}

TEST(ImageLibraryStartupError, NewerLibraryMessageTellsTheUserNothingWasChanged) {
  const ImageLibraryStartupError error(ImageLibraryStartupError::Kind::libraryFromNewerVersion);
  // The adjacent string literals join into one string, so the whole description must match
  // exactly.
  EXPECT_EQ(
      error.localizedDescription(),
      "このライブラリはより新しいバージョンの Lorvex で作成されています。ライブラリには変更を加えていません。"
      "Lorvex "
      "を最新バージョンにアップデートすると、お気に入りや削除候補などのレビュー状態もそのまま利用を再開"
      "できます。");
}

}  // namespace
}  // namespace lorvex
