/*
 * Turns error notices into text the user reads. Each ErrorNoticeKind maps through a fixed table to
 * a localization key. errorNoticeText fills that key's arguments from the notice, padding with
 * empty strings up to the count the kind expects. The reason and failure-line helpers take the
 * kind's text, drop its closing full stop and append the detail after it. The scan and folder
 * helpers pick a notice kind from what failed and what it concerned, so their callers build
 * notices without naming keys.
 */
#include "ui/common/error_notice_text.h"

#include <array>
#include <utility>

#include "model/enum_cases.h"

namespace lorvex::ui {

namespace {

using K = ErrorNoticeKind;

// One key per kind, in the enumeration's order. A failed move to the Trash says what the review's
// own summary says.
constexpr std::array<std::pair<ErrorNoticeKind, std::string_view>, 44> kKeys{{
    {K::unexpected, "error.unexpected"},
    {K::libraryNotPrepared, "error.library.notPrepared"},
    {K::libraryFromNewerVersion, "error.library.newerVersion"},
    {K::libraryInUse, "error.library.inUse"},
    {K::libraryReadOnly, "error.library.readOnly"},
    {K::libraryDamaged, "error.library.damaged"},
    {K::libraryDatabase, "error.library.database"},
    {K::diskFull, "error.diskFull"},
    {K::permissionDenied, "error.permissionDenied"},
    {K::fileMissing, "error.file.missing"},
    {K::fileMetadataUnreadable, "error.file.metadataUnreadable"},
    {K::fileNotIndexed, "error.file.notIndexed"},
    {K::fileNotRegular, "error.file.notRegular"},
    {K::fileSystem, "error.file.readWrite"},
    {K::settings, "error.settings"},
    {K::folderUnavailable, "error.folder.unavailable"},
    {K::folderMissing, "error.folder.missing"},
    {K::folderNowMissing, "error.folder.nowMissing"},
    {K::folderAccessDenied, "error.folder.accessDenied"},
    {K::folderUnreadable, "error.folder.unreadable"},
    {K::folderBookmarkInvalid, "error.folder.bookmarkInvalid"},
    {K::folderListUnreadable, "error.folder.listUnreadable"},
    {K::folderMismatch, "error.folder.mismatch"},
    {K::folderPathNotStorable, "error.folder.pathNotStorable"},
    {K::monitoringUnavailable, "error.monitoring.unavailable"},
    {K::monitoringWatchLimit, "error.monitoring.watchLimit"},
    {K::trashNotIndexed, "error.trash.notIndexed"},
    {K::trashAlreadyMissing, "error.trash.alreadyMissing"},
    {K::trashNotDeleteCandidate, "error.trash.notDeleteCandidate"},
    {K::trashMoveFailed, "error.trash.moveFailed"},
    {K::trashUnavailable, "error.trash.unavailable"},
    {K::trashFileGone, "error.trash.fileGone"},
    {K::trashFileRenamed, "error.trash.fileRenamed"},
    {K::trashChangedSinceMarked, "error.trash.fileChangedSinceMarked"},
    {K::trashThumbnailNotRemoved, "error.trash.thumbnailNotRemoved"},
    {K::trashLibraryNotUpdated, "error.trash.libraryNotUpdated"},
    {K::trashHeldBack, "error.trash.heldBack"},
    {K::trashSomeFailed, "deleteCandidateReview.summary.operationFailed"},
    {K::tagConceptsUnavailable, "error.tagConcept.unavailable"},
    {K::undoIncomplete, "error.undo.incomplete"},
    {K::undoNameTaken, "error.undo.nameTaken"},
    {K::reviewImageGone, "error.review.imageGone"},
    {K::reviewImageChanged, "error.review.imageChanged"},
    {K::thumbnail, "error.thumbnail"},
}};
// The check runs at compile time, so an enumeration case added without its row, or a row out of
// case order, fails the build instead of showing the wrong text at run time.
static_assert(holdsEveryCaseInOrder(kKeys, [](const auto& row) { return row.first; }),
              "kKeys must hold one key per ErrorNoticeKind, in case order");

}  // namespace

// A linear search over the rows. A kind with no row gets the first row's key, the unexpected-error
// text, rather than an empty key.
std::string_view errorNoticeKey(ErrorNoticeKind kind) {
  for (const auto& [candidate, key] : kKeys) {
    if (candidate == kind) return key;
  }
  return kKeys.front().second;
}

std::string errorNoticeText(const ErrorNotice& notice, const AppLocalization& localizer,
                            const ViewResourceDisplay& resourceDisplay) {
  // The number of arguments comes from the kind, not from the notice. If the kind takes two
  // arguments and the notice carries one, the result is {displayText(arg0), ""}. Arguments beyond
  // the kind's count are ignored, so the localized format never lacks a slot.
  const std::size_t count = errorNoticeArgumentCount(notice.kind);
  FormatArguments arguments;
  arguments.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    arguments.emplace_back(i < notice.arguments.size() ? resourceDisplay.displayText(notice.arguments[i])
                                                       : std::string());
  }
  return localizer.lookup(errorNoticeKey(notice.kind), arguments);
}

std::string errorNoticeTextWithReason(const ErrorNotice& notice, const AppLocalization& localizer,
                                      const ViewResourceDisplay& resourceDisplay) {
  const std::string text = errorNoticeText(notice, localizer, resourceDisplay);
  // With a detail, "File missing." and detail "x" become "File missing: x". Without a detail, the
  // text keeps its full stop unchanged.
  if (notice.detail.empty()) return text;
  return std::string(withoutClosingFullStop(text)) + ": " + resourceDisplay.displayText(notice.detail);
}

std::string_view withoutClosingFullStop(std::string_view kindText) {
  // Both the ASCII full stop and the ideographic one are checked, in that order, and each is
  // removed at most once, so localized texts in either script lose their closing stop.
  for (const std::string_view stop : {std::string_view("."), std::string_view("。")}) {
    if (kindText.ends_with(stop)) kindText.remove_suffix(stop.size());
  }
  return kindText;
}

// The first non-empty part follows an em dash and any later one a middle dot. For example, "Move
// failed." with detail "denied" and name "a.jpg" becomes "Move failed — denied · a.jpg". With an
// empty detail it becomes "Move failed — a.jpg", and with both parts empty only the stopless kind
// text remains.
std::string failureLineText(std::string_view kindText, std::string_view detail, std::string_view name) {
  std::string line(withoutClosingFullStop(kindText));
  std::string_view separator = " — ";
  for (const std::string_view part : {detail, name}) {
    if (part.empty()) continue;
    line.append(separator).append(part);
    separator = " · ";
  }
  return line;
}

// The folder test comes first, so a message that matches both tests counts as a folder failure.
ScanFailureSubject scanFailureSubject(std::string_view message) {
  if (ImageLibraryScanFailure::concernsFolder(message)) return ScanFailureSubject::folder;
  if (ImageLibraryScanFailure::concernsNonRegularFile(message)) return ScanFailureSubject::nonRegularFile;
  return ScanFailureSubject::file;
}

ErrorNotice scanFailureNotice(ImageLibraryScanFailure::Kind kind, ScanFailureSubject subject) {
  using Kind = ImageLibraryScanFailure::Kind;
  // A non-regular file wins over any failure kind, so the kind is only consulted for folders and
  // regular files.
  if (subject == ScanFailureSubject::nonRegularFile) return ErrorNotice{ErrorNoticeKind::fileNotRegular, {}};
  if (subject == ScanFailureSubject::folder) {
    switch (kind) {
      case Kind::permission:
        return ErrorNotice{ErrorNoticeKind::folderAccessDenied, {}};
      case Kind::missing:
        return ErrorNotice{ErrorNoticeKind::folderMissing, {}};
      case Kind::metadata:
      case Kind::general:
        break;
    }
    // A folder's metadata or general failure, which has no folder-specific kind, reads as an
    // unreadable folder.
    return ErrorNotice{ErrorNoticeKind::folderUnreadable, {}};
  }
  switch (kind) {
    case Kind::permission:
      return ErrorNotice{ErrorNoticeKind::permissionDenied, {}};
    case Kind::missing:
      return ErrorNotice{ErrorNoticeKind::fileMissing, {}};
    case Kind::metadata:
      return ErrorNotice{ErrorNoticeKind::fileMetadataUnreadable, {}};
    case Kind::general:
      break;
  }
  // A file's general failure is shown as the file not being indexed.
  return ErrorNotice{ErrorNoticeKind::fileNotIndexed, {}};
}

ErrorNotice folderErrorNotice(const RegisteredFolderSummary& summary) {
  // A notice stored from the folder's last error takes precedence over anything derived from its
  // access state.
  if (summary.lastErrorNotice) return *summary.lastErrorNotice;
  switch (summary.state) {
    case RegisteredFolderAccessState::missing:
      return ErrorNotice{ErrorNoticeKind::folderMissing, {}};
    case RegisteredFolderAccessState::accessDenied:
      return ErrorNotice{ErrorNoticeKind::folderAccessDenied, {}};
    case RegisteredFolderAccessState::bookmarkInvalid:
      return ErrorNotice{ErrorNoticeKind::folderBookmarkInvalid, {}};
    case RegisteredFolderAccessState::available:
      break;
  }
  // An available state with no stored notice falls through to folderUnreadable here.
  return ErrorNotice{ErrorNoticeKind::folderUnreadable, {}};
}

}  // namespace lorvex::ui
