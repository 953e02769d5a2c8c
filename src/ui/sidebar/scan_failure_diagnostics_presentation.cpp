/*
 * Builds the texts of the scan-failure diagnostics sheet from a scan summary and its optional
 * context: title, summary, count, context and roots lines, one row per failure with its message
 * and guidance, the root to reauthorize and a plain report to copy. Failures whose message marks a
 * folder are counted apart from files and taken out of the summary's failed and scanned counts,
 * which picks file-only, folder-only or mixed wording. Each failure row's text and guidance are
 * looked up once per subject and kind and reused. Paths and the report go through the resource
 * display before they are shown.
 */
#include "ui/sidebar/scan_failure_diagnostics_presentation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "model/raw_value.h"
#include "model/text/graphemes.h"
#include "model/text/paths.h"
#include "ui/common/error_notice_text.h"

namespace lorvex::ui {
namespace {

using Key = AppLocalizationKey;
using Source = ImageLibraryScanDiagnosticSource;
using FailureKind = ImageLibraryScanFailure::Kind;

Key guidanceKey(FailureKind kind, ScanFailureSubject subject) {
  // Whatever the system said, the person acts on what the name holds now.
  if (subject == ScanFailureSubject::nonRegularFile) return Key::scanFailureGuidanceNotRegular;
  if (subject == ScanFailureSubject::folder) {
    // A folder's failure is never one of a PNG's metadata; whatever else kept it closed is told
    // as a folder that could not be read.
    switch (kind) {
      case FailureKind::permission:
        return Key::scanFailureGuidanceFolderPermission;
      case FailureKind::missing:
        return Key::scanFailureGuidanceFolderMissing;
      case FailureKind::metadata:
      case FailureKind::general:
        break;
    }
    return Key::scanFailureGuidanceFolderGeneral;
  }
  switch (kind) {
    case FailureKind::permission:
      return Key::scanFailureGuidancePermission;
    case FailureKind::missing:
      return Key::scanFailureGuidanceMissing;
    case FailureKind::metadata:
      return Key::scanFailureGuidanceMetadata;
    case FailureKind::general:
      return Key::scanFailureGuidanceGeneral;
  }
  // Reached only for a kind outside the listed ones.
  return Key::scanFailureGuidanceGeneral;
}

Key sourceKey(Source source) {
  switch (source) {
    case Source::folderRegistration:
      return Key::scanFailureSourceFolderRegistration;
    case Source::manualSync:
      return Key::scanFailureSourceManualSync;
    case Source::singleFolderSync:
      return Key::scanFailureSourceSingleFolderSync;
    case Source::backgroundFullScan:
      return Key::scanFailureSourceBackgroundFullScan;
    case Source::backgroundChangedPaths:
      return Key::scanFailureSourceBackgroundChangedPaths;
    case Source::resumeInterrupted:
      return Key::scanFailureSourceResumeInterrupted;
  }
  // Also covers a source outside the listed ones.
  return Key::scanFailureSourceUnknown;
}

// A root ending in a slash matches by prefix; otherwise the next character must be a slash, so
// "/a/bc" is not under "/a/b" but "/a/b/c" is.
bool liesAtOrUnderRoot(std::string_view path, std::string_view root) {
  if (path == root) return true;
  if (!root.empty() && root.back() == '/') return path.starts_with(root);
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

std::string fileNameOf(std::string_view path) {
  // A file URL's last component ignores trailing slashes.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(text::lastPathComponent(path));
}

// The failures that are folders the scan could not read, and the files: each folder also counts
// among the scanned and failed "files" of the summary, as the job queues it like one.
struct FailureCounts {
  std::int64_t folders = 0;
  std::int64_t files = 0;
  std::int64_t scannedFiles = 0;
};

// E.g. 5 failed and 100 scanned with 2 folder failures gives 3 files and 98 scanned files; both
// are clamped at zero.
FailureCounts failureCounts(const ImageLibraryScanSummary& summary) {
  FailureCounts counts;
  for (const ImageLibraryScanFailure& failure : summary.failures) {
    if (ImageLibraryScanFailure::concernsFolder(failure.message)) ++counts.folders;
  }
  counts.files = std::max<std::int64_t>(0, summary.failedFileCount - counts.folders);
  counts.scannedFiles = std::max<std::int64_t>(0, summary.scannedFileCount - counts.folders);
  return counts;
}

}  // namespace

std::string ScanFailureDiagnosticsPresentation::makeSummaryText(const ImageLibraryScanSummary& summary,
                                                                const AppLocalization& localizer) {
  const FailureCounts counts = failureCounts(summary);
  // With no folder failures, the summary's own counts are used as they are.
  if (counts.folders == 0) {
    return localizer.lookup(Key::scanFailureDetailsSummary,
                            {summary.failedFileCount, summary.scannedFileCount, summary.indexedImageCount});
  }
  // Only folders failed: the folder count chooses the plural wording.
  if (counts.files == 0) {
    return localizer.lookup(pluralKey(counts.folders, Key::scanFailureDetailsSummaryFoldersOne,
                                      Key::scanFailureDetailsSummaryFoldersOther),
                            {counts.folders, summary.indexedImageCount});
  }
  // Mixed: the folder count chooses the plural, and files, scanned files, indexed images and
  // folders fill the text.
  return localizer.lookup(pluralKey(counts.folders, Key::scanFailureDetailsSummaryFilesAndFoldersOne,
                                    Key::scanFailureDetailsSummaryFilesAndFoldersOther),
                          {counts.files, counts.scannedFiles, summary.indexedImageCount, counts.folders});
}

std::string ScanFailureDiagnosticsPresentation::makeTitle(const ImageLibraryScanSummary& summary,
                                                          const AppLocalization& localizer) {
  const FailureCounts counts = failureCounts(summary);
  // Three titles: files only, folders only, or both.
  if (counts.folders == 0) return localizer.lookup(Key::scanFailureDetailsTitle);
  return localizer.lookup(counts.files == 0 ? Key::scanFailureDetailsTitleFolders
                                            : Key::scanFailureDetailsTitleFilesAndFolders);
}

std::string ScanFailureDiagnosticsPresentation::makeFailureCountText(const ImageLibraryScanSummary& summary,
                                                                     const AppLocalization& localizer) {
  const FailureCounts counts = failureCounts(summary);
  if (counts.folders == 0) {
    return localizer.lookup(
        pluralKey(counts.files, Key::libraryFailedFileCountOne, Key::libraryFailedFileCountOther),
        {counts.files});
  }
  if (counts.files == 0) {
    return localizer.lookup(
        pluralKey(counts.folders, Key::libraryFailedFolderCountOne, Key::libraryFailedFolderCountOther),
        {counts.folders});
  }
  // Mixed failures give one count of files and folders together.
  return localizer.lookup(Key::libraryFailedFileAndFolderCount, {counts.files + counts.folders});
}

std::string formatSecondsWithMilliseconds(double seconds) {
  // Non-finite values are spelled out by hand instead of being formatted.
  if (!std::isfinite(seconds)) return std::isnan(seconds) ? "nan" : (seconds < 0 ? "-inf" : "inf");
  // Fixed notation of the largest double needs about 314 characters with three decimals, so 400 is
  // enough.
  char buffer[400];
  // Three decimals, e.g. 12.3456 gives "12.346".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  return std::string(buffer, result.ptr);
}

std::string ScanFailureDiagnosticsPresentation::makeContextLine(
    const std::optional<ImageLibraryScanDiagnosticContext>& context, const AppLocalization& localizer) {
  if (!context) return localizer.lookup(Key::scanFailureSourceUnknown);
  // Only the changed-paths source takes a count, 0 when the context has none.
  if (context->source == Source::backgroundChangedPaths) {
    return localizer.lookup(sourceKey(context->source), {context->changedPathCount.value_or(0)});
  }
  return localizer.lookup(sourceKey(context->source));
}

std::string ScanFailureDiagnosticsPresentation::makeRootPathsLine(
    const std::optional<ImageLibraryScanDiagnosticContext>& context,
    const ViewResourceDisplay& resourceDisplay) {
  // A dash stands for no context or no roots.
  if (!context || context->rootPaths.empty()) return "-";
  std::string line;
  for (const std::string& root : context->rootPaths) {
    if (!line.empty()) line += ", ";
    line += resourceDisplay.displayText(root);
  }
  return line;
}

std::optional<std::string> ScanFailureDiagnosticsPresentation::findReauthorizationRootPath(
    const std::vector<ImageLibraryScanFailure>& failures,
    const std::optional<ImageLibraryScanDiagnosticContext>& context) {
  if (!context) return std::nullopt;
  // Roots are ranked by grapheme count so the deepest root holding a failure wins.
  struct Root {
    std::size_t length;
    const std::string* path;
  };
  std::vector<Root> roots;
  roots.reserve(context->rootPaths.size());
  for (const std::string& root : context->rootPaths) roots.push_back({text::graphemeCount(root), &root});
  // The stable sort keeps the context's order among roots of equal length.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Root& a, const Root& b) { return a.length > b.length; });
  // Only permission failures count, in list order: e.g. roots "/a" and "/a/b" with a denied
  // "/a/b/c" give "/a/b".
  for (const ImageLibraryScanFailure& failure : failures) {
    if (failure.kind != FailureKind::permission) continue;
    for (const Root& root : roots) {
      if (liesAtOrUnderRoot(failure.path, *root.path)) return *root.path;
    }
  }
  return std::nullopt;
}

std::string ScanFailureDiagnosticsPresentation::makeDiagnosticsText(
    const ImageLibraryScanSummary& summary, const std::optional<ImageLibraryScanDiagnosticContext>& context,
    const std::vector<ScanFailureRecoveryRow>& rows, const ViewResourceDisplay& resourceDisplay) {
  std::string report;
  // One key=value line per field, with a dash where the context has nothing to say.
  report += "source=";
  report += context ? std::string(rawValue(context->source)) : std::string("unknown");
  report += "\ncompletedAt=";
  report += context ? formatSecondsWithMilliseconds(context->completedAt) : std::string("-");
  report += "\nroots=";
  if (!context) {
    report += "-";
  } else {
    // Roots are joined by commas with no space, as they are, not as displayed.
    for (std::size_t i = 0; i < context->rootPaths.size(); ++i) {
      if (i > 0) report += ",";
      report += context->rootPaths[i];
    }
  }
  report += "\nchangedPathCount=";
  report +=
      context && context->changedPathCount ? std::to_string(*context->changedPathCount) : std::string("-");
  report += "\nscanned=" + std::to_string(summary.scannedFileCount);
  report += "\nindexed=" + std::to_string(summary.indexedImageCount);
  report += "\nfailed=" + std::to_string(summary.failedFileCount);
  report += "\nfailures:";
  // Each row adds its path and the raw message, separated by a tab.
  for (const ScanFailureRecoveryRow& row : rows) {
    report += "\n";
    report += row.path;
    report += "\t";
    report += row.diagnosticMessage;
  }
  // The whole report passes through the resource display at once.
  return resourceDisplay.displayText(report);
}

ScanFailureDiagnosticsPresentation ScanFailureDiagnosticsPresentation::make(
    const ImageLibraryScanSummary& summary, const std::optional<ImageLibraryScanDiagnosticContext>& context,
    const AppLocalization& localizer, const ViewResourceDisplay& resourceDisplay) {
  ScanFailureDiagnosticsPresentation p;
  p.title = makeTitle(summary, localizer);
  p.summaryText = makeSummaryText(summary, localizer);
  p.contextText = localizer.lookup(Key::scanFailureDetailsContext, {makeContextLine(context, localizer)});
  p.rootPathsText =
      localizer.lookup(Key::scanFailureDetailsRoots, {makeRootPathsLine(context, resourceDisplay)});
  p.retryGuidanceText = localizer.lookup(Key::scanFailureRetryGuidance);
  p.copyDiagnosticsButtonTitle = localizer.lookup(Key::scanFailureCopyDiagnostics);
  p.revealInFinderButtonTitle = localizer.lookup(Key::commonOpenInFinder);
  p.rescanButtonTitle = localizer.lookup(Key::librarySyncRegisteredFoldersAction);
  p.reauthorizeButtonTitle = localizer.lookup(Key::libraryAllowAccess);
  p.closeButtonTitle = localizer.lookup(Key::commonClose);
  p.reauthorizationRootPath = findReauthorizationRootPath(summary.failures, context);
  p.failureRows.reserve(summary.failures.size());
  // One text and one guidance per kind of each subject, not two lookups per failure: a scan may
  // leave thousands.
  std::optional<std::string> reason[3][4];
  std::optional<std::string> guidance[3][4];
  for (const ImageLibraryScanFailure& failure : summary.failures) {
    const ScanFailureSubject subject = scanFailureSubject(failure.message);
    // The kind's enum value is the cache's column.
    const auto kind = static_cast<std::size_t>(failure.kind);
    std::optional<std::string>& kindText = reason[static_cast<std::size_t>(subject)][kind];
    std::optional<std::string>& kindGuidance = guidance[static_cast<std::size_t>(subject)][kind];
    if (!kindText)
      kindText = errorNoticeText(scanFailureNotice(failure.kind, subject), localizer, resourceDisplay);
    if (!kindGuidance) kindGuidance = localizer.lookup(guidanceKey(failure.kind, subject));
    // The same file name goes into the message and then, moved, into the row.
    std::string fileName = fileNameOf(failure.path);
    std::string message =
        failureLineText(*kindText, ImageLibraryScanFailure::detail(failure.message), fileName);
    // The row keeps the raw path, its displayed form, the file name, the line, the raw message,
    // the guidance and the kind.
    p.failureRows.push_back({failure.path, resourceDisplay.displayText(failure.path), std::move(fileName),
                             std::move(message), failure.message, *kindGuidance, failure.kind});
  }
  // Built from the finished rows, so it has to come after the loop.
  p.diagnosticsText = makeDiagnosticsText(summary, context, p.failureRows, resourceDisplay);
  return p;
}

}  // namespace lorvex::ui
