// The indexing card's headline, the sidebar's error line and the scan-failure sheet's texts and
// report.
#include <gtest/gtest.h>

#include <set>

#include "store/image_library_store.h"
#include "support/library_file_name.h"
#include "ui/common/localization_table.h"
#include "ui/results/echo_localization.h"
#include "ui/sidebar/indexing_progress_overlay_presentation.h"
#include "ui/sidebar/library_recovery_notice_presentation.h"
#include "ui/sidebar/library_sidebar_presentation.h"
#include "ui/sidebar/library_unavailable_presentation.h"
#include "ui/sidebar/scan_failure_diagnostics_presentation.h"
#include "ui/sidebar/sidebar_error_presentation.h"

namespace lorvex::ui {
namespace {

using Phase = ImageLibraryIndexingPhase;
using FailureKind = ImageLibraryScanFailure::Kind;
using Source = ImageLibraryScanDiagnosticSource;

// Only the last two cases reach a progress headline: when the first flag is true or the second is
// false, the headline is "indexing.preparingDatabase" whatever progress is given. With the second
// flag true and no progress it is "indexing.inProgress", and otherwise the progress's phase picks
// the text.
TEST(IndexingProgressOverlayPresentationTest, HeadlineByFlagsAndPhase) {
  // Only the third value, the total of 1520, reaches the discovering headline. The indexing
  // headline uses the second and third, 37 and 1520, so its 30, 7 and current path never show in
  // the text.
  const ImageLibraryIndexingProgress discovering{Phase::discovering, 0, 1520, 0, 0, std::nullopt};
  const ImageLibraryIndexingProgress indexing{Phase::indexing, 37, 1520, 30, 7, "/x.png"};
  struct Case {
    IndexingProgressOverlayPresentation presentation;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{true, true, indexing}, "indexing.preparingDatabase"},
      {{false, false, std::nullopt}, "indexing.preparingDatabase"},
      {{false, false, indexing}, "indexing.preparingDatabase"},
      {{false, true, std::nullopt}, "indexing.inProgress"},
      {{false, true, discovering}, "indexing.checkingFiles(#1520)"},
      {{false, true, indexing}, "indexing.progress(#37,#1520)"},
  };
  // The echo localization writes each key with its arguments, numbers marked by "#", so each
  // expectation names the key and the values chosen.
  for (const auto& c : cases) EXPECT_EQ(c.presentation.message(testing::echoLocalization()), c.message);
  EXPECT_EQ(IndexingProgressOverlayPresentation::unavailableText(testing::echoLocalization()),
            "indexing.unavailableUntilComplete");

  // Both progresses differ only in the current path, which no headline shows. The presentations
  // still compare unequal, so equality covers the whole progress and not just the visible text.
  auto moved = indexing;
  moved.currentPath = "/y.png";
  EXPECT_NE((IndexingProgressOverlayPresentation{false, true, indexing}),
            (IndexingProgressOverlayPresentation{false, true, moved}));
}

// These run over the real bundled tables, so the plurals, the digit grouping and the quotes are
// the shipped text: 1284 reads "1,284 images", 1 reads "1 image", and Japanese counts 0 as "0枚".
TEST(LibraryRecoveryNoticeTest, TellsWhatHappenedToTheLibraryFileInTheInterfacesLanguage) {
  using Kind = LibraryRecoveryNotice::Kind;
  // The notice quotes whatever file name it is given, so these suffixes only need to differ
  // between the kinds.
  const std::string file = lorvex::testing::libraryFileName(".pre-v4-v4-1700000000");
  const std::string otherFormat = lorvex::testing::libraryFileName(".pre-v4-v0-7");
  const struct {
    const char* language;
    LibraryRecoveryNotice notice;
    std::string text;
  } cases[] = {
      {"en",
       {Kind::damagedLibraryRebuilt, file, 1284},
       "The library was damaged and has been rebuilt from your folders. The damaged file was set aside as “" +
           file + "”. The marks of 1,284 images were recovered."},
      {"en",
       {Kind::damagedLibraryRebuilt, file, 1},
       "The library was damaged and has been rebuilt from your folders. The damaged file was set aside as “" +
           file + "”. The marks of 1 image were recovered."},
      {"en",
       {Kind::unreadableLibrarySetAside, otherFormat, std::nullopt},
       "The library file was of another format or empty. It was set aside as “" + otherFormat +
           "”, and a new library has been built from your folders."},
      {"ja",
       {Kind::damagedLibraryRebuilt, file, 0},
       "ライブラリが破損していたため、登録フォルダから作り直しました。破損したファイルは「" + file +
           "」として保管しています。0枚の画像のマークを復元しました。"},
      {"ja",
       {Kind::damagedLibraryRebuilt, file, 0, false},
       "ライブラリが破損していたため、登録フォルダから作り直しました。マークは復元できませんでした。"
       "破損したファイルは「" +
           file + "」として保管しています。"},
      {"ja",
       {Kind::unreadableLibrarySetAside, otherFormat, std::nullopt},
       "ライブラリファイルが別の形式か空だったため、「" + otherFormat +
           "」として保管し、"
           "登録フォルダから新しいライブラリを作りました。"},
  };
  // Each case builds its own localizer over its language's bundled table, so English and Japanese
  // cases can share one list.
  for (const auto& c : cases) {
    const AppLocalization localizer = AppLocalization::overTable(bundledLocalizationTable(c.language), ".");
    EXPECT_EQ(libraryRecoveryNoticeText(c.notice, localizer), c.text) << c.language;
  }
}

// The display {true, "/home/ann"} writes paths under that home with "~". An empty location yields
// no location line at all, and only the library-in-use case carries the waiting flag through as
// true.
TEST(LibraryUnavailablePresentationTest, SaysWhyAndWhereAndWaitsOnlyForAnotherProcess) {
  const AppLocalization localizer = testing::echoLocalization();
  const ViewResourceDisplay recording{true, "/home/ann"};
  const struct {
    LibraryOpenFailure failure;
    LibraryUnavailablePresentation presentation;
  } cases[] = {
      {{{ErrorNoticeKind::libraryInUse, {}}, "/home/ann/.local/share/Lorvex", true},
       {"library.unavailable.title", "library.unavailable.inUse",
        "library.unavailable.location(~/.local/share/Lorvex)", true}},
      {{{ErrorNoticeKind::libraryFromNewerVersion, {}}, "/srv/Lorvex", false},
       {"library.unavailable.title", "library.unavailable.newerVersion",
        "library.unavailable.location(/srv/Lorvex)", false}},
      {{{ErrorNoticeKind::libraryReadOnly, {}}, "/srv/Lorvex", false},
       {"library.unavailable.title", "library.unavailable.readOnly",
        "library.unavailable.location(/srv/Lorvex)", false}},
      {{{ErrorNoticeKind::permissionDenied, {}}, "", false},
       {"library.unavailable.title", "library.unavailable.readOnly", std::nullopt, false}},
      {{{ErrorNoticeKind::libraryDamaged, {}}, "", false},
       {"library.unavailable.title", "library.unavailable.damaged", std::nullopt, false}},
      {{{ErrorNoticeKind::diskFull, {}}, "", false},
       {"library.unavailable.title", "error.diskFull", std::nullopt, false}},
  };
  // The reason key is printed when a case fails, since it is the field that tells the cases apart.
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryUnavailablePresentation::make(c.failure, localizer, recording), c.presentation)
        << c.presentation.reason;
  }
}

// Whether the line is replaced turns on the error text. When it is the trash model's fixed
// message, or equals a failure message in the last move's summary, the line is "operationFailed"
// whatever the notice says. Any other text is told by its notice, and a text with no notice
// becomes "error.unexpected".
TEST(SidebarErrorPresentationTest, TrashFailuresReplaceOnlyTheMovesOwnMessage) {
  // A move of two where one file went and one failed with "Disk full". Its message differs from
  // every error text below, so it never counts as the move's own.
  const ImageTrashSummary failed{
      2, {"/a.png"}, {{"/b.png", "Disk full", ImageTrashFailureReason::underlyingError, std::nullopt}}};
  // The refused move's only failure message equals the error text of the third case. That match
  // alone makes the line "operationFailed", even though that case's notice is folderUnavailable.
  const ImageTrashSummary refused{
      1, {}, {{"/c.png", "サービス停止", ImageTrashFailureReason::underlyingError, std::nullopt}}};
  const ImageTrashSummary moved{2, {"/a.png", "/b.png"}, {}};
  // The trash model's fixed failure text counts as the move's own even after a move with no
  // failures, as the fifth case shows.
  const std::string fixed(TrashModel::kTrashFailureMessage);
  const std::string operationFailed = "deleteCandidateReview.summary.operationFailed";
  const ErrorNotice someFailed{ErrorNoticeKind::trashSomeFailed, {}};
  const ErrorNotice unavailable{ErrorNoticeKind::folderUnavailable, {"/p"}};
  const struct {
    const char* name;
    std::optional<std::string> error;
    std::optional<ErrorNotice> notice;
    std::optional<ImageTrashSummary> summary;
    std::optional<std::string> line;
  } cases[] = {
      {"no error, failed move", std::nullopt, std::nullopt, failed, std::nullopt},
      {"the move's fixed text", fixed, someFailed, failed, operationFailed},
      {"a refused move's own message", "サービス停止", unavailable, refused, operationFailed},
      // Told by its notice, in the window's language, never by the library's own text.
      {"a later unrelated error shows itself", "登録フォルダにアクセスできません: /p", unavailable, failed,
       "error.folder.unavailable(/p)"},
      {"fixed text after a clean move", fixed, someFailed, moved, operationFailed},
      {"error without any move", "attempt to write a readonly database",
       ErrorNotice{ErrorNoticeKind::libraryReadOnly, {}}, std::nullopt, "error.library.readOnly"},
      {"a text without a notice", "boom", std::nullopt, std::nullopt, "error.unexpected"},
      {"the system's reason after the kind", "disk I/O error",
       ErrorNotice{ErrorNoticeKind::libraryDatabase, {}, "Operation not permitted (EPERM)"}, std::nullopt,
       "error.library.database: Operation not permitted (EPERM)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        (SidebarErrorPresentation{c.error, c.summary, {}, c.notice}.message(testing::echoLocalization())),
        c.line)
        << c.name;
  }

  // The third member of the presentation is the display. With it switched on, the notice's path
  // under "/Users/u" is written "~/Pictures"; switched off, it stays whole.
  const ErrorNotice pictures{ErrorNoticeKind::folderUnavailable, {"/Users/u/Pictures"}};
  const SidebarErrorPresentation recording{
      "cannot read /Users/u/Pictures", std::nullopt, {true, "/Users/u"}, pictures};
  EXPECT_EQ(recording.message(testing::echoLocalization()), "error.folder.unavailable(~/Pictures)");
  const SidebarErrorPresentation plain{
      "cannot read /Users/u/Pictures", std::nullopt, {false, "/Users/u"}, pictures};
  EXPECT_EQ(plain.message(testing::echoLocalization()), "error.folder.unavailable(/Users/u/Pictures)");
  // The display is part of equality, so a change of display alone makes the presentations differ.
  EXPECT_NE(recording, plain);
}

// The aggregate's order is path, message, kind, which is why the arguments are moved into it in
// that order. Most cases only care about the kind, so the message defaults to "denied".
ImageLibraryScanFailure failure(std::string path, FailureKind kind, std::string message = "denied") {
  return {std::move(path), std::move(message), kind};
}

// Failures are taken in order, and the first permission failure that lies under any root decides.
// Among the roots containing it, the longest wins. A root matches only at a path component
// boundary, so "/Users/u/PicturesOld" is not under "/Users/u/Pictures". A root with a trailing
// slash is returned exactly as given.
TEST(ScanFailureDiagnosticsPresentationTest, RootToReauthorize) {
  using Roots = std::vector<std::string>;
  // A manual sync with no changed-path count and completion time 0, so only the roots vary between
  // cases.
  const auto context = [](Roots roots) {
    return std::optional(
        ImageLibraryScanDiagnosticContext{Source::manualSync, std::move(roots), std::nullopt, 0});
  };
  const struct {
    const char* name;
    std::optional<ImageLibraryScanDiagnosticContext> context;
    std::vector<ImageLibraryScanFailure> failures;
    std::optional<std::string> root;
  } cases[] = {
      {"no context", std::nullopt, {failure("/a/x.png", FailureKind::permission)}, std::nullopt},
      {"longest root wins",
       context({"/Volumes/A", "/Volumes/A/Sub"}),
       {failure("/Volumes/A/Sub/x.png", FailureKind::permission)},
       "/Volumes/A/Sub"},
      {"path equal to a root", context({"/a/b"}), {failure("/a/b", FailureKind::permission)}, "/a/b"},
      {"sibling with a common prefix",
       context({"/Users/u/Pictures"}),
       {failure("/Users/u/PicturesOld/x.png", FailureKind::permission)},
       std::nullopt},
      {"root ending in a slash", context({"/r/"}), {failure("/r/x.png", FailureKind::permission)}, "/r/"},
      {"other kinds never count",
       context({"/a"}),
       {failure("/a/1.png", FailureKind::missing), failure("/a/2.png", FailureKind::metadata),
        failure("/a/3.png", FailureKind::general)},
       std::nullopt},
      {"first permission failure under a root",
       context({"/a", "/b"}),
       {failure("/elsewhere/x.png", FailureKind::permission), failure("/b/y.png", FailureKind::permission),
        failure("/a/z.png", FailureKind::permission)},
       "/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScanFailureDiagnosticsPresentation::findReauthorizationRootPath(c.failures, c.context), c.root)
        << c.name;
  }
}

// The report gives one "key=value" line per field and then one "path<TAB>message" line per
// failure, with no trailing newline. The completion time has three decimals, the roots are joined
// by "," without spaces, and an absent changed-path count is written "-".
TEST(ScanFailureDiagnosticsPresentationTest, ReportAndTextsOfAScan) {
  const ImageLibraryScanSummary summary{
      120,
      118,
      2,
      {failure("/Users/u/Pictures/a.png", FailureKind::permission, "no access to /Users/u/Pictures/a.png"),
       failure("/Users/u/b.png", FailureKind::missing, "gone")}};
  // Both roots contain "/Users/u/Pictures/a.png", so the longer one, "/Users/u/Pictures", is the
  // root to reauthorize. "b.png" is a missing-file failure and never counts.
  const ImageLibraryScanDiagnosticContext context{
      Source::backgroundChangedPaths, {"/Users/u/Pictures", "/Users/u"}, std::nullopt, 1700000000.5};
  // The empty display leaves every path as it is, so the report and the rows show the absolute
  // paths.
  const auto p = ScanFailureDiagnosticsPresentation::make(summary, context, testing::echoLocalization(), {});
  EXPECT_EQ(p.diagnosticsText,
            "source=backgroundChangedPaths\n"
            "completedAt=1700000000.500\n"
            "roots=/Users/u/Pictures,/Users/u\n"
            "changedPathCount=-\n"
            "scanned=120\n"
            "indexed=118\n"
            "failed=2\n"
            "failures:\n"
            "/Users/u/Pictures/a.png\tno access to /Users/u/Pictures/a.png\n"
            "/Users/u/b.png\tgone");
  EXPECT_EQ(p.title, "scanFailure.details.title");
  // The arguments come in the order failed, scanned, indexed: 2, 120, 118.
  EXPECT_EQ(p.summaryText, "scanFailure.details.summary(#2,#120,#118)");
  // The absent changed-path count reaches the context line as "#0", while the report writes it as
  // "-".
  EXPECT_EQ(p.contextText, "scanFailure.details.context(scanFailure.source.backgroundChangedPaths(#0))");
  // Unlike the report, the readable roots are joined with ", ".
  EXPECT_EQ(p.rootPathsText, "scanFailure.details.roots(/Users/u/Pictures, /Users/u)");
  EXPECT_EQ(p.reauthorizationRootPath, "/Users/u/Pictures");
  EXPECT_EQ(p.rescanButtonTitle, "library.syncRegisteredFolders.action");
  EXPECT_EQ(p.reauthorizeButtonTitle, "library.allowAccess");
  EXPECT_EQ(p.revealInFinderButtonTitle, "common.openInFinder");
  EXPECT_EQ(p.closeButtonTitle, "common.close");
  ASSERT_EQ(p.failureRows.size(), 2u);
  // The file name is the path's last component. The guidance key follows the failure's kind,
  // permission or missing.
  EXPECT_EQ(p.failureRows[0].fileName, "a.png");
  EXPECT_EQ(p.failureRows[0].guidance, "scanFailure.guidance.permission");
  EXPECT_EQ(p.failureRows[1].guidance, "scanFailure.guidance.missing");
  // A row says what went wrong by the failure's kind; the library's text stays for the report.
  EXPECT_EQ(p.failureRows[0].message, "error.permissionDenied — a.png");
  EXPECT_EQ(p.failureRows[1].message, "error.file.missing — b.png");
  // The raw scan message stays only in the diagnostic message and the report, never in the row's
  // visible message.
  EXPECT_EQ(p.failureRows[1].diagnosticMessage, "gone");

  // The recording display shortens what is shown and copied, but not what is acted on. The path
  // and the reauthorization root stay absolute, while the display path, the roots text and the
  // report use "~", and home itself becomes a bare "~".
  const auto recorded = ScanFailureDiagnosticsPresentation::make(
      summary, context, testing::echoLocalization(), {true, "/Users/u"});
  EXPECT_EQ(recorded.failureRows[0].path, "/Users/u/Pictures/a.png");
  EXPECT_EQ(recorded.failureRows[0].displayPath, "~/Pictures/a.png");
  EXPECT_EQ(recorded.failureRows[0].message, "error.permissionDenied — a.png");
  EXPECT_EQ(recorded.failureRows[0].fileName, "a.png");
  EXPECT_EQ(recorded.rootPathsText, "scanFailure.details.roots(~/Pictures, ~)");
  EXPECT_EQ(recorded.reauthorizationRootPath, "/Users/u/Pictures");
  // In the report, "~" replaces the home prefix inside the failure's message text as well as in
  // its path.
  EXPECT_NE(recorded.diagnosticsText.find("roots=~/Pictures,~\n"), std::string::npos);
  EXPECT_NE(recorded.diagnosticsText.find("\n~/Pictures/a.png\tno access to ~/Pictures/a.png\n"),
            std::string::npos);
}

// A failed file or folder says why past its kind, in what needs no translation: failures that
// differ never read the same, and a message stored before the name was written still reads.
TEST(ScanFailureDiagnosticsPresentationTest, FailuresThatDifferNeverReadTheSame) {
  // A default summary: only the failures matter here, since the rows ignore the counts.
  ImageLibraryScanSummary summary;
  // Every failure has the same path, so only the classified message can tell their rows apart. The
  // cases pair near twins: with and without an errno name, EACCES against EPERM, and two chunk
  // names.
  for (const char* message :
       {"Unable to open file: Permission denied (EACCES)", "Unable to open file: Permission denied",
        "Unable to open: Not permitted (EPERM)", "Unable to read file: Input/output error (EIO)",
        "invalidChunk (iTXt)", "invalidChunk (IDAT)", "invalidSignature"}) {
    summary.failures.push_back(ImageLibraryScanFailure::classified("/p/a.png", message));
  }
  const auto en = AppLocalization::overTable(bundledLocalizationTable("en"), ".");
  const auto ja = AppLocalization::overTable(bundledLocalizationTable("ja"), ".");
  const auto rows = [&](const AppLocalization& localizer) {
    return ScanFailureDiagnosticsPresentation::make(summary, std::nullopt, localizer, {}).failureRows;
  };
  // A set of the English row messages that is as large as the list proves no two of the seven rows
  // read alike.
  std::set<std::string> lines;
  for (const auto& row : rows(en)) lines.insert(row.message);
  EXPECT_EQ(lines.size(), summary.failures.size());
  // The detail after the kind keeps the errno name and drops the rest of the message. It is joined
  // to the file name by " · ", and with no errno name the row is just the kind and the file name.
  EXPECT_EQ(rows(en)[0].message, "Permission denied — EACCES · a.png");
  EXPECT_EQ(rows(en)[1].message, "Permission denied — a.png");
  // "invalidChunk (iTXt)" loses its parentheses, so the chunk name still tells this row from the
  // IDAT one.
  EXPECT_EQ(rows(en)[4].message, "The image’s metadata could not be read — invalidChunk iTXt · a.png");
  // Japanese translates only the kind. The errno name needs no translation and is kept as is.
  EXPECT_EQ(rows(ja)[0].message, "アクセスが許可されていません — EACCES · a.png");
  // The folder row takes its detail from the notice's third field, "EACCES", and names the folder
  // by its display name, not its path.
  const RegisteredFolderSummary folder{
      .path = "/p/Pics",
      .displayName = "Pics",
      .lastError = "x",
      .lastErrorNotice = ErrorNotice{ErrorNoticeKind::folderUnreadable, {}, "EACCES"}};
  EXPECT_EQ(LibrarySidebarFolderRowPresentation::make(folder, en, {}).lastErrorText,
            "The folder cannot be read — EACCES · Pics");
}

// A folder the scan could not open is told as a folder, by its kind's text and its guidance, a path
// that names no regular file any more as that, and a file as a file: by the scan's own message.
TEST(ScanFailureDiagnosticsPresentationTest, AFolderIsToldAsAFolderAndAFileAsAFile) {
  // Each case holds the scan message, the kind key its row must begin with, and the guidance
  // suffix. ENXIO counts as not a regular file, and ELOOP falls to the general folder guidance.
  const std::string cases[][3] = {
      {"Unable to open file: Permission denied (EACCES)", "error.permissionDenied", "permission"},
      {"Unable to read folder: Permission denied (EACCES)", "error.folder.accessDenied", "folder.permission"},
      {"Unable to read folder: No such file or directory (ENOENT)", "error.folder.missing", "folder.missing"},
      {"Unable to read folder: Too many levels of symbolic links (ELOOP)", "error.folder.unreadable",
       "folder.general"},
      {"The item is not a regular file", "error.file.notRegular", "notRegular"},
      {"Unable to open file: No such device or address (ENXIO)", "error.file.notRegular", "notRegular"},
  };
  ImageLibraryScanSummary summary;
  // All share one path, so rows[i] answers cases[i] only through the order of the failures.
  for (const auto& c : cases) summary.failures.push_back(ImageLibraryScanFailure::classified("/p/x", c[0]));
  const auto rows =
      ScanFailureDiagnosticsPresentation::make(summary, std::nullopt, testing::echoLocalization(), {})
          .failureRows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Only the prefix is checked, so the detail after " — " is free to vary.
    EXPECT_TRUE(rows[i].message.starts_with(cases[i][1] + " — ")) << rows[i].message;
    EXPECT_EQ(rows[i].guidance, "scanFailure.guidance." + cases[i][2]);
  }
}

// A folder the scan could not read is queued and counted like a file, but is told as a folder, in
// the sheet's title and summary and in the sidebar's line.
TEST(ScanFailureDiagnosticsPresentationTest, FoldersAreCountedApartFromFiles) {
  // A message beginning "Unable to read folder" classifies as a folder failure, while
  // "invalidSignature" stays a file failure.
  const auto folder =
      ImageLibraryScanFailure::classified("/p/locked", "Unable to read folder: Permission denied (EACCES)");
  const auto file = ImageLibraryScanFailure::classified("/p/a.png", "invalidSignature");
  // The summary's fields are scanned, indexed, failed and the failures. The folder counts among
  // the failed, but its files were never checked.
  const struct {
    ImageLibraryScanSummary summary;
    const char* title;
    const char* summaryText;
    const char* countText;
  } cases[] = {
      {{12, 11, 1, {folder}},
       "Folders That Could Not Be Read",
       "1 folder could not be read, so the files in it were not checked. Images indexed: 11.",
       "1 folder could not be read"},
      {{12, 10, 2, {folder, file}},
       "Files and Folders That Could Not Be Read",
       "Files not indexed: 1 of 11, and 1 folder could not be read. Images indexed: 10.",
       "2 files and folders could not be read"},
      {{12, 10, 2, {file, file}},
       "Files That Could Not Be Indexed",
       "Files not indexed: 2 of 12. Images indexed: 10.",
       "2 files could not be read"},
  };
  const auto en = AppLocalization::overTable(bundledLocalizationTable("en"), ".");
  for (const auto& c : cases) {
    const auto presentation = ScanFailureDiagnosticsPresentation::make(c.summary, std::nullopt, en, {});
    EXPECT_EQ(presentation.title, c.title);
    EXPECT_EQ(presentation.summaryText, c.summaryText);
    EXPECT_EQ(ScanFailureDiagnosticsPresentation::makeFailureCountText(c.summary, en), c.countText);
  }
  // The Japanese summary of the mixed case keeps the same numbers: 1 of 11 files, 1 folder, 10
  // registered.
  const auto ja = AppLocalization::overTable(bundledLocalizationTable("ja"), ".");
  EXPECT_EQ(ScanFailureDiagnosticsPresentation::make(cases[1].summary, std::nullopt, ja, {}).summaryText,
            "スキャンしたファイル11件のうち1件と、フォルダ1件を読み込めませんでした（10枚を登録）。");
}

// With no context, each context field in the report becomes "-" and the source is "unknown". No
// failures leaves the report ending in "failures:" with nothing after it.
TEST(ScanFailureDiagnosticsPresentationTest, ContextEdges) {
  const ImageLibraryScanSummary empty{3, 3, 0, {}};
  const auto none =
      ScanFailureDiagnosticsPresentation::make(empty, std::nullopt, testing::echoLocalization(), {});
  EXPECT_EQ(none.diagnosticsText,
            "source=unknown\ncompletedAt=-\nroots=-\nchangedPathCount=-\nscanned=3\nindexed=3\nfailed="
            "0\nfailures:");
  EXPECT_EQ(none.contextText, "scanFailure.details.context(scanFailure.source.unknown)");
  EXPECT_EQ(none.rootPathsText, "scanFailure.details.roots(-)");
  EXPECT_FALSE(none.reauthorizationRootPath.has_value());
  EXPECT_TRUE(none.failureRows.empty());

  // Empty roots are written as nothing in the report but as "-" in the readable text. A manual
  // sync's context line takes no count, so its 4 shows only in the report.
  const ImageLibraryScanDiagnosticContext noRoots{Source::manualSync, {}, 4, 12.0};
  const auto bare = ScanFailureDiagnosticsPresentation::make(empty, noRoots, testing::echoLocalization(), {});
  EXPECT_EQ(
      bare.diagnosticsText,
      "source=manualSync\ncompletedAt=12.000\nroots=\nchangedPathCount=4\nscanned=3\nindexed=3\nfailed=0\n"
      "failures:");
  EXPECT_EQ(bare.rootPathsText, "scanFailure.details.roots(-)");
  EXPECT_EQ(bare.contextText, "scanFailure.details.context(scanFailure.source.manualSync)");

  // Only the background changed-paths source carries its count into the context line.
  const ImageLibraryScanDiagnosticContext changed{Source::backgroundChangedPaths, {"/a"}, 7, 0};
  EXPECT_EQ(ScanFailureDiagnosticsPresentation::makeContextLine(changed, testing::echoLocalization()),
            "scanFailure.source.backgroundChangedPaths(#7)");
}

// The report's completion time must use a period whatever the C numeric locale says. If the comma
// locale is not installed, setlocale fails, the locale stays as it was, and the checks still hold.
TEST(ScanFailureDiagnosticsPresentationTest, CompletionTimeIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name setlocale returns may be overwritten by the next call, so it is copied before the
  // locale changes.
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale where installed; the text must not follow it
  // The time has three decimals: 1234567.0625 comes out as ".062", not ".063". A negative value
  // keeps its sign, and 1e15 is written out in full, not in exponent form.
  EXPECT_EQ(formatSecondsWithMilliseconds(1234567.0625), "1234567.062");
  EXPECT_EQ(formatSecondsWithMilliseconds(-0.5), "-0.500");
  EXPECT_EQ(formatSecondsWithMilliseconds(1e15), "1000000000000000.000");
  // Restores the saved locale so later tests in the process see the numeric locale they started
  // with.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace lorvex::ui
