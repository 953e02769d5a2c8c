// Moving reviewed delete candidates to the Trash: the only operation that changes a person's
// files. Every requested image is checked against the library before any file is touched; then
// each file is trashed only when it is still exactly the file the person reviewed, and the
// library still holds it as that file.
#include <cerrno>
#include <cstdint>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/regular_file.h"
#include "platform/trash.h"
#include "services/image_library_service.h"
#include "services/image_library_service_error.h"
#include "services/indexing/ordered_preparation.h"
#include "services/indexing/scan_error_message.h"
#include "services/library_error_translation.h"

namespace lorvex {

namespace {

constexpr std::string_view kUnreadableMessage =
    "on-disk file attributes could not be read (permission lost, or no longer a regular file)";
constexpr std::string_view kGoneMessage = "on-disk file is gone since the review (renamed, moved or deleted)";
constexpr std::string_view kChangedMessage =
    "on-disk file no longer matches the reviewed record (size/modification date changed)";
constexpr std::string_view kContentUnreadablePrefix = "on-disk file could not be read to check its content: ";
constexpr std::string_view kContentChangedMessage =
    "on-disk file no longer holds the image that was marked (its content changed since it was marked)";
constexpr std::string_view kThumbnailRemovalFailedPrefix =
    "ゴミ箱に入れましたが、サムネイルキャッシュの削除に失敗しました: ";
constexpr std::string_view kLibraryUpdateFailedPrefix =
    "ゴミ箱に入れましたが、インデックス更新に失敗しました: ";

bool isSameFile(const ImageFileInfo& onDisk, const ImageFileInfo& known) {
  return hasSizeAndTime(known, onDisk);
}

// A failure of one file as the person and whoever helps them read it. The stored message is the
// error's text followed by the system's name of its errno, as a scan failure's is ("Unable to move
// the item to the Trash: Operation not permitted (EPERM)"); the notice carries the system's reason
// with that name, which the window shows after the failure's kind in its own language. A failure
// that is not the system's has neither.
struct DescribedFailure {
  std::string message;
  ErrorNotice notice;
};

DescribedFailure describe(const std::exception_ptr& error, ErrorNoticeKind kind) {
  DescribedFailure described{errorMessage(error), ErrorNotice{kind, {}}};
  const int errorNumber = errorNumberOf(error);
  if (errorNumber == 0) return described;
  described.notice.detail = platform::errorNumberReason(errorNumber);
  if (const std::string name = platform::errorNumberName(errorNumber); !name.empty()) {
    described.message += " (" + name + ")";
  }
  return described;
}

// A disk without a Trash is told apart from a move the system refused for the file itself: the
// person fixes one at the disk, the other at the file or its folder.
ErrorNoticeKind moveFailureKind(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::TrashUnavailableError&) {
    return ErrorNoticeKind::trashUnavailable;
  } catch (...) {
    return ErrorNoticeKind::trashMoveFailed;
  }
}

}  // namespace

std::vector<ImageFileInfo> uniqueNonEmptyFiles(const std::vector<ImageFileInfo>& files) {
  std::vector<ImageFileInfo> unique;
  std::unordered_set<std::string_view> seen;
  for (const ImageFileInfo& file : files) {
    if (!file.path.empty() && seen.insert(file.path).second) unique.push_back(file);
  }
  return unique;
}

std::optional<ImageTrashFailure> ImageLibraryService::contentRefusal(const std::string& path,
                                                                     const std::string& filePath,
                                                                     const ImageRecord& record,
                                                                     const ImageFileInfo& onDisk) {
  // The mark was given on some content: the file must still hold it. Its size and time say
  // nothing of that when another file of the same size and time took its name, and an image
  // edited since it was marked is not the one the person decided on until they mark it again.
  if (contentHasher_ == nullptr) return std::nullopt;
  std::optional<std::string> marked;
  try {
    marked = trashStore_->deleteCandidateContent(filePath);
  } catch (...) {
    // The library's failure is this file's: the files before it are moved already.
    const std::exception_ptr error = std::current_exception();
    return ImageTrashFailure{path, errorMessage(error), ImageTrashFailureReason::underlyingError,
                             errorNotice(error)};
  }
  if (!marked) return std::nullopt;
  std::string found;
  try {
    found = contentHasher_->sha256Hex(filePath);
  } catch (...) {
    // Not a file that changed: one the system does not let this program read (mode 000, say).
    const std::exception_ptr error = std::current_exception();
    platform::logInfo("Trash", "Could not read the content of " + filePath + ": " + errorMessage(error));
    DescribedFailure described = describe(error, ErrorNoticeKind::trashMoveFailed);
    return ImageTrashFailure{path, std::string(kContentUnreadablePrefix) + described.message,
                             ImageTrashFailureReason::underlyingError, std::move(described.notice)};
  }
  // Written to while it was read: what was read may be neither the old bytes nor the new.
  const std::optional<ImageFileInfo> after = fileAttributesReader_->readAttributes(filePath);
  if (!after || after->fileSize != onDisk.fileSize || after->modificationDate != onDisk.modificationDate ||
      after->identity != onDisk.identity) {
    return ImageTrashFailure{path, std::string(kChangedMessage),
                             ImageTrashFailureReason::fileChangedSinceReview, std::nullopt};
  }
  if (found == *marked) return std::nullopt;
  // Found by reading it: the library learns of it, and its record (and thumbnail, cached under the
  // same size and time) is made again at the next scan.
  if (record.contentSHA256 && found != *record.contentSHA256) {
    try {
      trashStore_->markContentChanged(filePath);
      if (record.thumbnailPath) removeThumbnailNamedByNoOther(*record.thumbnailPath, filePath);
    } catch (const std::exception& error) {
      platform::logError("Trash", "Could not note the changed content of " + filePath + ": " + error.what());
    }
  }
  return ImageTrashFailure{path, std::string(kContentChangedMessage),
                           ImageTrashFailureReason::fileChangedSinceReview,
                           ErrorNotice{ErrorNoticeKind::trashChangedSinceMarked, {}}};
}

std::vector<std::string> ImageLibraryService::deleteCandidatesChangedSinceMarked(
    const std::vector<ImageRecord>& records) {
  return throwingLibraryErrors([&] {
    // What the move refuses first, before it reads anything: a file that is not the one the library
    // read, as the mark takes the file as it is (fileAtMark).
    std::vector<std::string> changed;
    std::vector<std::string> asRead;
    for (const ImageRecord& record : records) {
      if (!record.reviewState.deleteCandidate || record.isMissing) continue;
      const std::optional<ImageFileInfo> onDisk = fileAttributesReader_->readAttributes(record.file.path);
      if (!onDisk) continue;
      (isSameFile(*onDisk, record.file) ? asRead : changed).push_back(record.file.path);
    }
    // Then what its content check finds without reading the file: the library read other content
    // from it since the mark was given.
    if (contentHasher_ != nullptr && !asRead.empty()) {
      const std::vector<std::string> other = trashStore_->deleteCandidatesMarkedOnOtherContent(asRead);
      changed.insert(changed.end(), other.begin(), other.end());
    }
    return changed;
  });
}

ImageTrashSummary ImageLibraryService::moveDeleteCandidatesToTrash(
    const std::vector<ImageFileInfo>& reviewedFiles) {
  return throwingLibraryErrors([&] { return trashDeleteCandidates(reviewedFiles); });
}

ImageTrashSummary ImageLibraryService::trashDeleteCandidates(
    const std::vector<ImageFileInfo>& reviewedFiles) {
  const std::vector<ImageFileInfo> requested = uniqueNonEmptyFiles(reviewedFiles);
  ImageTrashSummary summary;
  summary.requestedCount = static_cast<std::int64_t>(requested.size());

  // The whole request is refused before anything moves when one image may not be trashed.
  std::unordered_map<std::string, ImageRecord> current;
  for (const ImageFileInfo& reviewed : requested) {
    const std::string& path = reviewed.path;
    std::optional<ImageRecord> record = trashStore_->imageRecord(path);
    if (!record) throw ImageLibraryServiceError::trashTargetNotIndexed(path);
    if (record->isMissing) throw ImageLibraryServiceError::trashTargetAlreadyMissing(path);
    if (!record->reviewState.deleteCandidate)
      throw ImageLibraryServiceError::trashTargetNotDeleteCandidate(path);
    current.emplace(path, std::move(*record));
  }
  if (requested.empty()) return summary;

  folderAccessManager_->restoreAccess();

  // Each file goes from its checks to its record on its own (trashDeleteCandidate), several at once:
  // a move waits mostly for the disk to confirm that the file's information file is written before
  // the file is renamed, and a disk confirms the writes of several moves in one flush. The outcome
  // is told in the order of the request, as if the files had gone one after another; an outcome is
  // a few strings, so no file waits for the ones before it to be told.
  const std::vector<std::uint64_t> weights(requested.size(), 1);
  OrderedPreparation<ImageTrashSummary> moves(
      weights,
      [&](std::size_t index) {
        return trashDeleteCandidate(requested[index], current.at(requested[index].path));
      },
      OrderedPreparationLimits{kTrashMovesAtOnce, requested.size(), requested.size()});
  for (std::size_t index = 0; index < moves.size(); ++index) {
    ImageTrashSummary moved = moves.take(index);
    summary.trashedPaths.insert(summary.trashedPaths.end(), moved.trashedPaths.begin(),
                                moved.trashedPaths.end());
    for (ImageTrashFailure& failure : moved.failures) summary.failures.push_back(std::move(failure));
  }
  return summary;
}

ImageTrashSummary ImageLibraryService::trashDeleteCandidate(const ImageFileInfo& reviewed,
                                                            const ImageRecord& record) {
  ImageTrashSummary summary;
  const std::string& path = reviewed.path;
  const auto fail = [&summary, &path](std::string message, ImageTrashFailureReason reason,
                                      std::optional<ErrorNotice> notice = std::nullopt) {
    summary.failures.push_back(ImageTrashFailure{path, std::move(message), reason, std::move(notice)});
  };
  const auto failWith = [&fail](std::string_view prefix, const std::exception_ptr& error,
                                ErrorNoticeKind kind) {
    DescribedFailure described = describe(error, kind);
    fail(std::string(prefix) + described.message, ImageTrashFailureReason::underlyingError,
         std::move(described.notice));
  };
  // The file checked and the file moved are one path: the library's own for this image.
  const std::string& filePath = record.file.path;
  int readError = 0;
  const std::optional<ImageFileInfo> onDisk = fileAttributesReader_->readAttributes(filePath, &readError);
  if (!onDisk && (readError == ENOENT || readError == ENOTDIR)) {
    // Renamed away or deleted since the review: nothing there changed, it is simply not there.
    fail(std::string(kGoneMessage) + " (" + platform::errorNumberName(readError) + ")",
         ImageTrashFailureReason::underlyingError, ErrorNotice{ErrorNoticeKind::trashFileGone, {}});
    return summary;
  }
  if (!onDisk) {
    fail(std::string(kUnreadableMessage), ImageTrashFailureReason::fileChangedSinceReview);
    return summary;
  }
  // The file must be the one the person saw, not merely the one the library last indexed:
  // monitoring indexes a replaced file again and keeps its mark, and a record refreshed since
  // the review says nothing about what the person looked at. A library that holds another
  // version than the disk is refused as well: its thumbnail and bookkeeping belong to that one.
  if (!isSameFile(*onDisk, reviewed) || !isSameFile(*onDisk, record.file)) {
    // The person saw the file the library read, and the file changed since it was read: since it
    // was marked, as the mark takes the file as it is (ImageLibraryService::fileAtMark). Marking
    // it again takes it as it is now.
    std::optional<ErrorNotice> notice;
    if (isSameFile(reviewed, record.file) && !isSameFile(*onDisk, record.file))
      notice = ErrorNotice{ErrorNoticeKind::trashChangedSinceMarked, {}};
    fail(std::string(kChangedMessage), ImageTrashFailureReason::fileChangedSinceReview, std::move(notice));
    return summary;
  }
  if (std::optional<ImageTrashFailure> refusal = contentRefusal(path, filePath, record, *onDisk)) {
    summary.failures.push_back(std::move(*refusal));
    return summary;
  }
  // Noted before the rename, so that a kill between the rename and the library's record of it
  // is settled at the next launch by what the Trash holds (settleTrashMovesUnderWay): with the
  // file's identity, to find it there.
  try {
    trashStore_->noteTrashMoveUnderWay({filePath, clock_->now(), onDisk->identity});
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    fail(errorMessage(error), ImageTrashFailureReason::underlyingError, errorNotice(error));
    return summary;
  }
  try {
    trashMover_->moveToTrash(filePath);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    failWith({}, error, moveFailureKind(error));
    // The file stayed where it was. Should this fail too, the next launch finds it there.
    try {
      trashStore_->forgetTrashMoveUnderWay(filePath);
    } catch (const std::exception& forgetting) {
      platform::logError("Trash", "Could not end the Trash move of " + filePath + ": " + forgetting.what());
    }
    return summary;
  }
  summary.trashedPaths.push_back(path);

  // The file is in the Trash whatever happens next; what fails now is reported beside it.
  if (record.thumbnailPath) {
    try {
      removeThumbnailNamedByNoOther(*record.thumbnailPath, filePath);
    } catch (...) {
      failWith(kThumbnailRemovalFailedPrefix, std::current_exception(),
               ErrorNoticeKind::trashThumbnailNotRemoved);
    }
  }
  try {
    trashStore_->markTrashedPathsMissing({filePath});
  } catch (...) {
    failWith(kLibraryUpdateFailedPrefix, std::current_exception(), ErrorNoticeKind::trashLibraryNotUpdated);
  }
  return summary;
}

}  // namespace lorvex
